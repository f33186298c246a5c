// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress.h"

#include <cmath>
#include <cstdio>

#include "platform/terminal.h"

namespace {

constexpr int kBarWidth = 20;
constexpr qint64 kRedrawMs = 100;

}  // namespace

// The terminal check is made once here, and the timer starts here, so the rate and the time left
// count from construction rather than from the first Step.
TProgress::TProgress(int total) : shown_(StandardErrorIsTerminal()), total_(total) { started_.start(); }

TProgress::~TProgress() { Finish(); }

QString TProgress::Text(int done, int total, double seconds) {
  // The product is taken in long long so that done * 20 cannot overflow int. For example, 512 of
  // 1024 gives 512*20/1024 = 10 filled cells, and a total of 0 or less shows a full bar.
  const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * kBarWidth / total) : kBarWidth;
  QString text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QChar(0x00B7)) +
                 QLatin1Char(']');
  // done is padded to as many digits as total, so "  7/1024" keeps the line's width steady as it
  // grows.
  const int digits = static_cast<int>(QString::number(total).size());
  text += QStringLiteral("  %1/%2 зап.").arg(done, digits).arg(total);
  if (done > 0 && seconds > 0) {
    const double rate = done / seconds;
    text += QStringLiteral("  %1 зап./с").arg(rate, 0, 'f', 1);
    // Remaining seconds at the current rate. For example, 512 left at 9.4 per second gives 54 s,
    // shown as "00:54". Minutes are not capped, so 3725 s shows as "62:05".
    const long long left = std::llround((total - done) / rate);
    text += QStringLiteral("  осталось %1:%2")
                .arg(left / 60, 2, 10, QLatin1Char('0'))
                .arg(left % 60, 2, 10, QLatin1Char('0'));
  }
  return text;
}

void TProgress::Step(int done) {
  done_ = done;
  if (!shown_) return;
  const qint64 now = started_.elapsed();
  // Drawing is skipped within 100 ms of the last one unless the last step has been reached. The
  // first call always draws, because drawnAt_ starts at -1.
  if (drawnAt_ >= 0 && now - drawnAt_ < kRedrawMs && done < total_) return;
  drawnAt_ = now;
  Draw(now);
}

void TProgress::Draw(qint64 now) {
  // "\r" back to the line's start, "\x1b[K" clears what a longer line left.
  const QByteArray line = "\r" + Text(done_, total_, static_cast<double>(now) / 1000.0).toUtf8() + "\x1b[K";
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
  open_ = true;
  // Finish compares this with done_ to redraw a final step that was throttled.
  drawnDone_ = done_;
}

void TProgress::Finish() {
  // Nothing has been drawn when stderr is not a terminal or no step came, so no newline is
  // written. A second call, such as the destructor after an explicit Finish, does nothing.
  if (!open_) return;
  // The last step, also when it came too soon after the one drawn.
  if (drawnDone_ != done_) Draw(started_.elapsed());
  std::fputs("\n", stderr);
  std::fflush(stderr);
  open_ = false;
}
