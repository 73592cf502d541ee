/*
 * Passes the command line to quor::run and returns its exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) {
  return quor::run(argc, argv);
}
