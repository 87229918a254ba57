/* The start-up baseline: a C program that does nothing, linked the ordinary way. */
int main(void) { return 0; }
