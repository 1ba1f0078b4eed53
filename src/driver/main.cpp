// quorvane-driver: answers posted texts, one per line of standard input, through the real routing
// and dispatcher; each reply is one line {"id":ID,"ok":BOOL,"value":VALUE} on standard output.
// A development tool, not part of the product.

#include <iostream>
#include <string>
#include <utility>

#include "bridge/command_dispatcher.h"
#include "bridge/posted_text.h"
#include "driver/console_window.h"
#include "driver/driver_options.h"

int main(int argc, char** argv) {
  using namespace quorvane;
  Result<driver::DriverOptions> options = driver::parse_driver_options(argc, argv);
  if (!options) {
    std::cerr << "quorvane-driver: " << options.error() << '\n';
    return 2;
  }
  const CommandEnvironment& environment = options.value().environment;

  driver::ConsoleWindow console;
  const PostedTextHandlers handlers{
      [&](CommandRequest request) { dispatch_command(std::move(request), environment); },
      [&](ModuleRequest request) { console.write_error("module " + request.module + " is not available here"); },
      [&](std::string error) { console.write_error(error); },
  };
  std::string line;
  while (std::getline(std::cin, line)) route_posted_text(line, console.open(), handlers);
  console.wait_until_answered();
  return 0;
}
