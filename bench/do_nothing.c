/* The baseline process of the whole-run benchmark. */
int main(void) { return 0; }
