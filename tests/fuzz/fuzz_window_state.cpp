// The window-state store's file, two ways. Any text: it is read or refused,
// and what is read, written and read again, is the same store; a text read
// holds no NUL byte. Any store of states a window can report (sizes and
// places within the reader's limits, labels of valid UTF-8 as every window
// label is): written, it reads back the same.
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <string>

#include "fuzz_input.h"
#include "shell/plugins/window_state.h"

namespace {

constexpr std::int32_t max_extent = 1 << 16;  // the reader's limit

void read_any_text(std::string_view text) {
  auto states = shell::window_states_from_json(text);
  if (!states) {
    FUZZ_CHECK(!states.error().empty());
    return;
  }
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  auto again = shell::window_states_from_json(shell::window_states_to_json(*states));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *states);
}

template <class T>
std::optional<T> maybe(FuzzedDataProvider& from, T value) {
  return from.ConsumeBool() ? std::optional<T>(value) : std::nullopt;
}

void write_and_read(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider from(data, size);
  shell::WindowStates states;
  while (from.remaining_bytes() > 0) {
    const std::string label = from.ConsumeRandomLengthString(24);
    if (!g_utf8_validate(label.data(), static_cast<gssize>(label.size()), nullptr)) return;
    shell::WindowState& state = states[label];
    if (from.ConsumeBool())
      state.size = shell::WindowGeometrySize{from.ConsumeIntegralInRange(1, max_extent),
                                             from.ConsumeIntegralInRange(1, max_extent)};
    if (from.ConsumeBool())
      state.position = shell::WindowGeometryPosition{from.ConsumeIntegralInRange(-max_extent, max_extent),
                                                     from.ConsumeIntegralInRange(-max_extent, max_extent)};
    state.maximized = maybe(from, from.ConsumeBool());
    state.visible = maybe(from, from.ConsumeBool());
    state.decorated = maybe(from, from.ConsumeBool());
    state.fullscreen = maybe(from, from.ConsumeBool());
  }
  auto read = shell::window_states_from_json(shell::window_states_to_json(states));
  FUZZ_CHECK(read.has_value());
  FUZZ_CHECK(*read == states);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_any_text(fuzz_text(data, size));
  write_and_read(data, size);
  return 0;
}
