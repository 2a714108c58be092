#include "component/first_pass.h"

#include "component/size_target.h"
#include "component/task_option_applying.h"
#include "engine/custom_ffmpeg.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/local_files.h"

namespace ombrel {
namespace {

// Hands the first pass's messages and progress on; it has no hooks (the
// hooks' handlers see the pictures of the second pass alone).
class FirstPassForwarder : public EngineEvents {
 public:
  explicit FirstPassForwarder(const FirstPassEvents& events) : events_(events) {}

  void OnLog(int level, const std::string& text) override {
    if (events_.log) events_.log(level, text);
  }
  bool ReceivesProgress() const override { return true; }
  void OnProgress(const ProgressReport& report) override {
    if (events_.progress) events_.progress(report);
  }

 private:
  const FirstPassEvents& events_;
};

// The null muxer writes nothing; the name only has to pass the checks of an
// output that is written as it is.
constexpr const char* kNowhere = "/dev/null";

}  // namespace

bool RunFirstPass(const TCustomFFmpeg& task, const TInputOptions& input,
                  const TOutputOptions& output, const SizeTargetPlan& plan,
                  const FirstPassEvents& events) {
  FirstPassForwarder forwarder(events);
  TCustomFFmpeg engine;
  engine.SetEvents(&forwarder);
  engine.Prepare();
  engine.FollowRunOf(task);
  ApplyInputOptions(engine, input);
  if (!engine.OpenInputFile(LocalInputName(input.FileName))) {
    throw FFMpegException(engine.LastError());
  }
  ApplyOutputOptions(engine, output);
  plan.ApplyTo(engine, 1);
  engine.SetOption("an", "");
  engine.SetOption("sn", "");
  engine.SetOutputFormat("null");
  if (!engine.OpenOutputFile(kNowhere)) throw FFMpegException(engine.LastError());
  engine.Transcode();
  // An input that ends early ends the second pass as early: no failure.
  const bool finished = engine.Finished() || !engine.IncompleteReason().empty();
  engine.ReleaseAll();
  engine.SetEvents(nullptr);
  return finished;
}

}  // namespace ombrel
