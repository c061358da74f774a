#include "commands/dispatcher.hpp"
#include "lib/entry.hpp"
#include "lib/handlers.hpp"
#include "lib/setup.hpp"

int main(int argc, char** argv) {
  pinlet::ProgramHandlers handlers{
      .on_second_instance = pinlet::on_second_instance,
      .on_global_shortcut = pinlet::on_global_shortcut,
      .on_window_event = pinlet::on_window_event,
      .setup = pinlet::setup_app,
      .invoke = pinlet::commands::invoke_shim,
      .reads_argument_text = pinlet::commands::reads_argument_text,
      .on_run_event = pinlet::on_run_event,
      .on_quit_signal = pinlet::on_quit_signal,
  };
  return pinlet::program_main(argc, argv, handlers);
}
