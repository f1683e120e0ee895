// The least a C++ program that prints one line costs: the floor for a whole run of posl.
#include <iostream>

int main() {
  std::cout << "Poluchivshajasja posledovatel'nost':" << std::endl;
  return 0;
}
