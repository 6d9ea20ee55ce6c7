#include "driver/cardfm/pid/pid_controller.h"

#include "platform/system/system.h"

namespace qvk::cardfm {

namespace {
constexpr double kDefaultOutputMinimum = 0.0, kDefaultOutputMaximum = 255.0;
constexpr double kMillisecondsPerSecond = 1000.0;
}  // namespace

PidController::PidController(double* input, double* output, double* setpoint, double p, double i,
                             double d, std::int32_t proportional_mode, std::int32_t direction)
    : input_(input), output_(output), setpoint_(setpoint) {
  SetOutputRange(kDefaultOutputMinimum, kDefaultOutputMaximum);
  sample_interval_ = kDefaultSampleInterval;
  SetDirection(direction);
  SetGains(p, i, d, proportional_mode);
  // So that the first step after switching to automatic runs at once.
  last_time_ = sys::GetTickCount() - sample_interval_;
}

PidController::PidController(double* input, double* output, double* setpoint, double p, double i,
                             double d, std::int32_t direction)
    : PidController(input, output, setpoint, p, i, d, kOnError, direction) {}

double PidController::Limited(double value) const {
  if (value > output_maximum_) return output_maximum_;
  if (value < output_minimum_) return output_minimum_;
  return value;
}

bool PidController::RunStep() {
  if (!automatic_) return false;
  const std::uint32_t now = sys::GetTickCount();
  if (now - last_time_ < sample_interval_)
    return false;  // unsigned: the tick count's wrap is harmless
  const double input = *input_;
  const double error = *setpoint_ - input;
  const double change = input - last_input_;
  integral_sum_ += ki_ * error;
  if (!proportional_on_error_) integral_sum_ -= kp_ * change;
  integral_sum_ = Limited(integral_sum_);
  const double proportional = proportional_on_error_ ? kp_ * error : 0.0;
  *output_ = Limited(proportional + integral_sum_ - kd_ * change);
  last_input_ = input;
  last_time_ = now;
  return true;
}

void PidController::ResetForAutomatic() {
  integral_sum_ = Limited(*output_);
  last_input_ = *input_;
}

void PidController::SetAutomatic(std::int32_t mode) {
  const bool automatic = mode == kAutomatic;
  if (automatic && !automatic_) ResetForAutomatic();
  automatic_ = automatic;
}

void PidController::SetOutputRange(double minimum, double maximum) {
  if (minimum >= maximum) return;
  output_minimum_ = minimum;
  output_maximum_ = maximum;
  if (automatic_) {
    *output_ = Limited(*output_);
    integral_sum_ = Limited(integral_sum_);
  }
}

void PidController::SetGains(double p, double i, double d, std::int32_t proportional_mode) {
  if (p < 0 || i < 0 || d < 0) return;
  proportional_mode_ = proportional_mode;
  proportional_on_error_ = proportional_mode == kOnError;
  given_p_ = p;
  given_i_ = i;
  given_d_ = d;
  const double seconds = sample_interval_ / kMillisecondsPerSecond;
  kp_ = p;
  ki_ = i * seconds;
  kd_ = d / seconds;
  if (direction_ == kReverse) {
    kp_ = -kp_;
    ki_ = -ki_;
    kd_ = -kd_;
  }
}

void PidController::SetGains(double p, double i, double d) {
  SetGains(p, i, d, proportional_mode_);
}

void PidController::SetDirection(std::int32_t direction) {
  if (automatic_ && direction != direction_) {
    kp_ = -kp_;
    ki_ = -ki_;
    kd_ = -kd_;
  }
  direction_ = direction;
}

void PidController::SetSampleInterval(std::int32_t milliseconds) {
  if (milliseconds <= 0) return;
  const double ratio = static_cast<double>(milliseconds) / static_cast<double>(sample_interval_);
  ki_ *= ratio;
  kd_ /= ratio;
  sample_interval_ = static_cast<std::uint32_t>(milliseconds);
}

}  // namespace qvk::cardfm
