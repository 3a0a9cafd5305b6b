#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wrenix::support {

// A pseudo-terminal: the code under test gets the slave, the test plays the terminal on the
// master side. Both ends are closed with it.
class Pty {
 public:
  // Throws std::system_error when the system gives no pseudo-terminal.
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  // The slave's path, for code that opens the terminal by name.
  const std::string& name() const { return name_; }

  // The settings the editor runs under, so that the bytes pass both ways unchanged.
  void make_raw() const;
  // The window size the slave reports.
  void resize(std::uint16_t columns, std::uint16_t rows) const;
  // Bytes arriving on the slave, as typed on a keyboard.
  void type(std::string_view bytes) const;
  // What reached the terminal, read until nothing more arrives within `quiet` or `enough`
  // bytes have come.
  std::string received(std::chrono::milliseconds quiet = std::chrono::milliseconds(50),
                       std::size_t enough = std::string::npos) const;
  // Closes the master, as when the terminal's window is closed: the slave's reads then fail.
  void hang_up();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

}  // namespace wrenix::support
