// A program that does nothing, built with the tree's sanitizer: its runtime
// reads the sanitizer options at the start and its suppressions at the end.
int main(void) {
  return 0;
}
