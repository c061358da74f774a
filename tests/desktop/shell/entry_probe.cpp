// The program entry with stand-in handlers, for the entry's desktop test. The mode comes as
// the first argument: "setup-fails" or "serve" (runs until a second start, then exits 0).
#include <cstdio>
#include <string_view>
#include <vector>

#include "lib/entry.hpp"
#include "lib/startup_options.hpp"

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  const pinlet::StartupOptions options = pinlet::scan_command_line(std::vector<std::string_view>(argv, argv + argc));
  pinlet::run_app(
      shell::Handlers{
          .on_second_instance =
              [](shell::App& app) {
                std::puts("second start");
                std::fflush(stdout);
                app.exit(0);
              },
          .on_global_shortcut = nullptr,
          .on_window_event = nullptr,
          .setup = [mode, options](shell::App& app, shell::ManagedState&) -> std::expected<void, std::string> {
            if (mode == "setup-fails") return std::unexpected("无法打开数据存储：磁盘已满");
            std::printf("ready autostart=%d main=%d\n", options.launchedByAutostart, app.window("main") != nullptr);
            std::fflush(stdout);
            return {};
          },
          .invoke = nullptr,
          .reads_argument_text = nullptr,
          .on_run_event = nullptr,
      },
      nullptr);
}
