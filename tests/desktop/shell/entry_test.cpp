// The program entry on the test desktop: fatal setup message and its window, and a second start that hands
// over to the running instance and exits 0 before it reaches setup.

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

struct Finished {
  std::string out;
  std::string err;
  int status = -1;
};

Finished run_probe(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), ENTRY_PROBE);
  arguments.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  Finished finished;
  EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(arguments.data()), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                           &err, &finished.status, nullptr));
  finished.out = out ? out : "";
  finished.err = err ? err : "";
  g_free(out);
  g_free(err);
  return finished;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t length; (length = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(length));
  ::close(fd);
  return text;
}

TEST(Entry, SetupFailureEndsWithItsMessageShownInAWindow) {
  const gchar* argv[] = {ENTRY_PROBE, "setup-fails", nullptr};
  GPid probe = 0;
  gint err_fd = -1;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &probe, nullptr, nullptr, &err_fd, nullptr));
  // The window stays until the user closes it: closed as a person does, with Enter on 关闭. An
  // Enter that comes before the dialog has its focus is lost, so it is pressed until the window goes.
  const gchar* close[] = {"sh", "-c", R"(shown=0
    for _ in $(seq 60); do
      window=$(xdotool search --onlyvisible --name '^待办未能启动$' | head -n 1)
      if [ -n "$window" ]; then shown=1; xdotool windowactivate --sync "$window" key Return
      elif [ "$shown" = 1 ]; then exit 0
      fi
      sleep 0.5
    done
    exit 1)", nullptr};
  gint closed = -1;
  EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(close), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, &closed, nullptr));
  EXPECT_EQ(exit_code(closed), 0);
  if (exit_code(closed) != 0) ::kill(probe, SIGKILL);  // a window left open would hold the pipe forever
  const std::string err = read_all(err_fd);
  int status = -1;
  EXPECT_EQ(waitpid(probe, &status, 0), probe);
  g_spawn_close_pid(probe);
  EXPECT_EQ(exit_code(status), 1);
  EXPECT_NE(err.find("待办初始化失败：无法打开数据存储：磁盘已满\n"), std::string::npos) << err;
}

TEST(Entry, SecondStartHandsOverAndExitsZero) {
  const gchar* argv[] = {ENTRY_PROBE, "serve", "--pinlet-autostart", nullptr};
  GPid first = 0;
  gint out_fd = -1;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &first, nullptr, &out_fd, nullptr, nullptr));
  GIOChannel* out = g_io_channel_unix_new(out_fd);
  auto next_line = [&] {
    gchar* line = nullptr;
    g_io_channel_read_line(out, &line, nullptr, nullptr, nullptr);
    std::string text = line ? line : "";
    g_free(line);
    return text;
  };
  EXPECT_EQ(next_line(), "ready autostart=1 main=1\n");

  auto second = run_probe({"serve"});
  EXPECT_EQ(exit_code(second.status), 0) << second.err;
  EXPECT_EQ(second.out, "");  // it never reached setup
  EXPECT_EQ(next_line(), "second start\n");

  int status = -1;
  EXPECT_EQ(waitpid(first, &status, 0), first);
  EXPECT_EQ(exit_code(status), 0);
  g_io_channel_unref(out);
  g_spawn_close_pid(first);
}

}  // namespace
