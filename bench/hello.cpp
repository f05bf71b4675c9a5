// The smallest C++ program that starts, prints a line and ends: the floor for a zunctl call.
#include <iostream>

int main() {
  std::cout << "hello, world\n";
  return 0;
}
