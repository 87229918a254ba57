/* The start-up baseline: a C program that does nothing, linked statically as zeb is. */
int main(void) { return 0; }
