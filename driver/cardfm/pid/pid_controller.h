#pragma once
// A proportional-integral-derivative controller of the format engine that
// regulates the caller's output variable from its input variable towards its
// setpoint, all three read and written through their addresses. A step runs
// only when the sample interval has passed on the system's tick count. The
// proportional term comes from the error or from the change of the input; the
// output and the integral sum are limited to the output range; switching
// from manual to automatic takes the current output, so it does not jump.
// No lock: the controller and the three variables belong to one thread.
#include <cstdint>

namespace qvk::cardfm {

class PidController {
 public:
  static constexpr std::int32_t kManual = 0, kAutomatic = 1;
  static constexpr std::int32_t kDirect = 0, kReverse = 1;
  static constexpr std::int32_t kOnMeasurement = 0, kOnError = 1;
  static constexpr std::uint32_t kDefaultSampleInterval = 100;  // milliseconds

  // Manual, output range 0..255, the default interval; a negative gain leaves
  // the working gains at 0.
  PidController(double* input, double* output, double* setpoint, double p, double i, double d,
                std::int32_t proportional_mode, std::int32_t direction);
  PidController(double* input, double* output, double* setpoint, double p, double i, double d,
                std::int32_t direction);

  // False in manual and within the sample interval of the last step.
  bool RunStep();
  // 1 automatic, any other value manual.
  void SetAutomatic(std::int32_t mode);
  // Nothing when minimum >= maximum.
  void SetOutputRange(double minimum, double maximum);
  // Nothing when a gain is negative.
  void SetGains(double p, double i, double d, std::int32_t proportional_mode);
  void SetGains(double p, double i, double d);
  void SetDirection(std::int32_t direction);
  // Nothing for an interval not above 0.
  void SetSampleInterval(std::int32_t milliseconds);

  double GainP() const { return given_p_; }
  double GainI() const { return given_i_; }
  double GainD() const { return given_d_; }
  std::int32_t IsAutomatic() const { return automatic_ ? 1 : 0; }
  std::int32_t Direction() const { return direction_; }

  // The scaled gains a step uses (ki per interval, kd per interval).
  double WorkingP() const { return kp_; }
  double WorkingI() const { return ki_; }
  double WorkingD() const { return kd_; }

 private:
  void ResetForAutomatic();
  double Limited(double value) const;

  double given_p_ = 0, given_i_ = 0, given_d_ = 0;
  double kp_ = 0, ki_ = 0, kd_ = 0;
  std::int32_t direction_ = kDirect;
  std::int32_t proportional_mode_ = kOnError;
  double* input_ = nullptr;
  double* output_ = nullptr;
  double* setpoint_ = nullptr;
  std::uint32_t last_time_ = 0;
  double integral_sum_ = 0;
  double last_input_ = 0;
  std::uint32_t sample_interval_ = kDefaultSampleInterval;
  double output_minimum_ = 0, output_maximum_ = 0;
  bool automatic_ = false;
  bool proportional_on_error_ = false;
};

}  // namespace qvk::cardfm
