{coluna}
