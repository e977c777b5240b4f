#include "Velanto/Applicazione.hpp"

int main(int argc, char** argv) {
  velanto::Applicazione app(argc, argv);
  return app.esegui();
}
