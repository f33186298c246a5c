// SPDX-License-Identifier: GPL-3.0-or-later
// A seam is an interface whose installed stand-in, when there is one,
// answers in place of the real implementation: TDialogs, TOpenSeam,
// TPrintSeam. Each has static Install(TSeam*) (null puts the real one back)
// and Installed().
#pragma once

// Installs a stand-in for a scope and puts the previous one back at its end.
template <class TSeam>
class TSeamScope {
 public:
  explicit TSeamScope(TSeam& seam) : previous_(TSeam::Installed()) { TSeam::Install(&seam); }
  ~TSeamScope() { TSeam::Install(previous_); }
  TSeamScope(const TSeamScope&) = delete;
  TSeamScope& operator=(const TSeamScope&) = delete;

 private:
  TSeam* previous_;
};
