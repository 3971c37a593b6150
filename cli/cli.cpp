int RunCli(int, char**) { return 2; }
