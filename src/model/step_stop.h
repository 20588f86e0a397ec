#pragma once
// How a step, or a reader of the board, stops: it returns what stopped it and its caller
// passes that on. What a user can cause (a missing file, one cut short, a refusal) is an
// outcome the engine reports; only what no user can cause is thrown (UnexpectedFailure).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/failure.h"

namespace talvorn {

// What stopped a step (or the reading before the edits): `message` is the whole report,
// such as "Error opening: " + the file's name; the engine hands it to the front end as
// the report that ends the run.
struct StepStop {
  std::string message;
  // A file the board cannot do without that the system would not open, before any
  // change: shown as a failed system call is, in the failure box with the system's
  // reason as its code. `message` is its what().
  std::optional<UnexpectedFailure> failure = std::nullopt;
};

// The stop for a system call that failed on `detail` (a file's name) at `site`.
inline StepStop SystemStop(int error_number, FailureSite site, const std::string& detail) {
  UnexpectedFailure failure = SystemFailure(error_number, site, detail);
  std::string message = failure.what();
  return {std::move(message), std::move(failure)};
}

// Nothing when the work went through, else what stopped it. Not to be dropped: a stop
// passed over would let the run go on past a file it could not read.
class [[nodiscard]] MaybeStop {
 public:
  MaybeStop() = default;
  MaybeStop(StepStop stop) : stop_(std::move(stop)) {}

  explicit operator bool() const { return stop_.has_value(); }
  const StepStop& operator*() const { return *stop_; }
  const StepStop* operator->() const { return &*stop_; }

 private:
  std::optional<StepStop> stop_;
};

// A value, or what stopped the work before it was made.
template <typename T>
class [[nodiscard]] StopOr {
 public:
  StopOr(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  StopOr(StepStop stop) : held_(std::in_place_index<1>, std::move(stop)) {}

  bool stopped() const { return held_.index() == 1; }
  const StepStop& stop() const { return std::get<1>(held_); }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }

 private:
  std::variant<T, StepStop> held_;
};

// "Error opening: " + name: the report every step gives for a file it needs.
inline StepStop ErrorOpening(std::string_view dos_name) { return {"Error opening: " + std::string(dos_name)}; }

// A file too short for what a step reads: named, with by how much, before any change.
inline StepStop FileTooShort(std::string_view dos_name, uint64_t size, uint64_t needed) {
  return {"File too short: " + std::string(dos_name) + " holds " + std::to_string(size) + " bytes, " +
          std::to_string(needed - size) + " fewer than the " + std::to_string(needed) + " it needs"};
}

// A file of records whose length is no whole number of them: its last record is cut
// short, and no record of it is dropped without a word.
inline StepStop EndsInPartialRecord(std::string_view dos_name, uint64_t size, uint64_t record_size) {
  const uint64_t missing = record_size - size % record_size;
  return {"File ends in a partial record: " + std::string(dos_name) + " holds " + std::to_string(size) +
          " bytes, " + std::to_string(missing) + " short of " + std::to_string(size / record_size + 1) +
          " records of " + std::to_string(record_size)};
}

}  // namespace talvorn
