/*
 * Hands the process arguments to run_app and returns its exit status.
 */
#include "desktop/shell/run_app.h"

int main(int argc, char** argv) { return nuvrel::desktop::run_app(argc, argv); }
