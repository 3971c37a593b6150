int RunCli(int, char**); int main(int argc, char** argv) { return RunCli(argc, argv); }
