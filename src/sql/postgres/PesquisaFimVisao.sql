) pesquisa
