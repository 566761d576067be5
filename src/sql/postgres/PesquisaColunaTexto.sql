CAST({coluna} AS TEXT)
