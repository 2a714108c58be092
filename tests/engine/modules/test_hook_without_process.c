/* A frame-hook module for tests that lacks its Process entry point. */
int Configure(void** context, int argc, char* argv[]) {
  (void)context;
  (void)argc;
  (void)argv;
  return 0;
}
