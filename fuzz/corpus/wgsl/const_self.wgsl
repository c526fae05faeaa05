const a = a;
