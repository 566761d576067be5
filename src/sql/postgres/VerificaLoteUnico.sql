select count(*) repetidos
  from (select ipl.id_item_pedido_lote
          from velka_ven.item_pedido_lote ipl
         group by ipl.id_item_pedido_lote
        having count(*) > 1) r
