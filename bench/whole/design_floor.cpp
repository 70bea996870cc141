// The least a live window of kestrune's design costs on this machine: what
// whole_bench.sh measures beside kestrune, so that its figures can be read
// against the floor that any program doing the same fixed work stands on.
//
// It does only what the design fixes, in the plainest way, with none of the
// program's own machinery:
// - a reading thread (fl-read) takes the raw stereo 16-bit input from a FIFO
//   in blocks of 1024 frames and hands each block to a processing thread
//   (fl-process) through a mutex and a condition variable: one wakeup each
//   per block;
// - the processing thread turns each block into two channels of doubles in
//   a ring of the last 600 frames, and every 4410 frames (a 100 ms level
//   period) posts one event to the main thread, which repaints a level bar
//   when its lit part changed;
// - a 100 ms timer on the main thread repaints the scope: a window of the
//   main window's client size (665 x 385) with an opaque child the scope's
//   size (377 x 329), whose picture is filled and given two traces of 377
//   points before Qt draws it.
//
// Usage: design_floor <FIFO of raw 44.1 kHz stereo 16-bit frames>
#include <pthread.h>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBlockFrames = 1024;
constexpr int kPeriodFrames = 4410;
constexpr int kShownFrames = 600;

// The last kShownFrames frames of both channels, and the level of the last
// period, shared by the processing thread and the main thread.
struct Shown {
  std::mutex mutex;
  std::array<std::vector<double>, 2> channels{std::vector<double>(kShownFrames),
                                              std::vector<double>(kShownFrames)};
  double level = 0.0;
};

// An opaque child painted from a picture of its own, as the scope is.
class Picture final : public QWidget {
 public:
  Picture(QWidget* parent, Shown& shown) : QWidget(parent), shown_(shown) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
  }

  void Redraw() {
    if (image_.size() != size())
      image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(0xFF000000u);
    const int w = image_.width(), h = image_.height();
    auto* pixels = reinterpret_cast<std::uint32_t*>(image_.bits());
    const int stride = static_cast<int>(image_.bytesPerLine() / 4);
    std::lock_guard lock(shown_.mutex);
    for (int c = 0; c < 2; ++c) {
      const std::vector<double>& samples = shown_.channels[static_cast<std::size_t>(c)];
      const std::uint32_t colour = c == 0 ? 0xFF00FF00u : 0xFFFFFF00u;
      int previous = -1;
      for (int x = 0; x < w; ++x) {
        const double s = samples[static_cast<std::size_t>(x * kShownFrames / w)];
        const int y = std::clamp(static_cast<int>(h / 2 - s * (h / 2 - 1) / 32768.0), 0, h - 1);
        const int from = previous < 0 ? y : std::min(previous, y);
        const int to = previous < 0 ? y : std::max(previous, y);
        for (int row = from; row <= to; ++row)
          pixels[row * stride + x] = colour;
        previous = y;
      }
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
  }

 private:
  Shown& shown_;
  QImage image_;
};

// The level bar: repainted when a period the processing thread posts lights
// another part of it.
class LevelBar final : public QWidget {
 public:
  LevelBar(QWidget* parent, Shown& shown) : QWidget(parent), shown_(shown) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  // A period whose level lights as much of the bar as the last one leaves
  // the bar as it is, as the program's meter does.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      const int lit = Lit();
      if (lit != lit_) {
        lit_ = lit;
        update();
      }
      return true;
    }
    return QWidget::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    const int lit = std::max(lit_, 0);  // unlit until the first period
    QPainter painter(this);
    painter.fillRect(0, 0, width(), height() - lit, Qt::darkGreen);
    painter.fillRect(0, height() - lit, width(), lit, Qt::green);
  }

 private:
  int Lit() const {
    double level;
    {
      std::lock_guard lock(shown_.mutex);
      level = shown_.level;
    }
    return static_cast<int>(height() * std::min(level / 32768.0, 1.0));
  }

  Shown& shown_;
  int lit_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: design_floor <FIFO of raw stereo 16-bit frames>\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  QApplication app(argc, argv);
  Shown shown;
  QWidget window;
  window.setWindowTitle("design floor");
  // The main window's client size (ClientWidth, ClientHeight) and the
  // scope's place and size (TrelScope1), copied from the window's
  // description in app/MainFormDescription.cpp: change them with it.
  window.resize(665, 385);
  Picture scope(&window, shown);
  scope.setGeometry(16, 40, 377, 329);
  LevelBar bar(&window, shown);
  bar.setGeometry(420, 40, 16, 300);
  window.show();

  std::mutex handOver;
  std::condition_variable handed;
  std::deque<std::vector<std::int16_t>> blocks;
  std::thread process([&] {
    pthread_setname_np(pthread_self(), "fl-process");
    int periodFill = 0;
    double peak = 0.0;
    for (;;) {
      std::vector<std::int16_t> block;
      {
        std::unique_lock lock(handOver);
        handed.wait(lock, [&] { return !blocks.empty(); });
        block = std::move(blocks.front());
        blocks.pop_front();
      }
      if (block.empty())
        return;
      std::array<std::vector<double>, 2> converted{std::vector<double>(kBlockFrames),
                                                   std::vector<double>(kBlockFrames)};
      for (int i = 0; i < kBlockFrames; ++i) {
        for (int c = 0; c < 2; ++c) {
          const double s = block[static_cast<std::size_t>(2 * i + c)];
          converted[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = s;
          peak = std::max(peak, s < 0 ? -s : s);
        }
      }
      bool post = false;
      {
        std::lock_guard lock(shown.mutex);
        for (std::size_t c = 0; c < 2; ++c) {
          std::copy(converted[c].end() - kShownFrames, converted[c].end(),
                    shown.channels[c].begin());
        }
        periodFill += kBlockFrames;
        if (periodFill >= kPeriodFrames) {
          periodFill -= kPeriodFrames;
          shown.level = peak;
          peak = 0.0;
          post = true;
        }
      }
      if (post)
        QCoreApplication::postEvent(&bar, new QEvent(QEvent::User));
    }
  });
  std::thread read([&] {
    pthread_setname_np(pthread_self(), "fl-read");
    for (;;) {
      std::vector<std::int16_t> block(2 * kBlockFrames);
      auto* bytes = reinterpret_cast<char*>(block.data());
      const std::size_t size = block.size() * sizeof(std::int16_t);
      std::size_t got = 0;
      while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n <= 0)
          break;
        got += static_cast<std::size_t>(n);
      }
      if (got < size)
        block.clear();  // the input ended: tells the processing thread to end
      {
        std::lock_guard lock(handOver);
        blocks.push_back(std::move(block));
      }
      handed.notify_one();
      if (got < size)
        return;
    }
  });

  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [&] { scope.Redraw(); });
  refresh.start(100);
  const int status = app.exec();
  // The threads wait on the FIFO: the process ends without joining them.
  read.detach();
  process.detach();
  std::_Exit(status);
}
