/*
 * Turns option text and media names into one engine conversion and reports failures as strings,
 * where an empty string means success. Open has to come before Run, which converts whatever files
 * are open in the engine; a test may parse more options between the two.
 */
#include "transcode_fixture.h"

#include <thread>

namespace ombrel::testing {

std::string TranscodeTest::MediaPath(const std::string& name) {
  // Only a slash marks a path, so a bare file name is looked up in the catalogue.
  return name.find('/') != std::string::npos ? name : fixtures::FixturePath(name.c_str()).string();
}

std::string TranscodeTest::Open(const std::string& input, const std::string& inputOptions,
                                const std::filesystem::path& output,
                                const std::string& outputOptions) {
  // Puts the option defaults back, so nothing set for an earlier conversion carries over.
  engine.Prepare();
  if (std::string failure = Parse(inputOptions); !failure.empty()) return failure;
  if (!engine.OpenInputFile(MediaPath(input))) return engine.LastError();
  if (std::string failure = Parse(outputOptions); !failure.empty()) return failure;
  if (!engine.OpenOutputFile(output.string())) return engine.LastError();
  return {};
}

std::string TranscodeTest::Run() {
  std::string failure;
  try {
    engine.Transcode();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Reached after an exception too.
  engine.ReleaseAll();
  return failure;
}

std::string TranscodeTest::RunAndStopAfter(std::chrono::milliseconds delay) {
  std::string failure = "not run";
  std::thread worker([&] { failure = Run(); });
  std::this_thread::sleep_for(delay);
  engine.RequestStop();
  // The worker writes failure, so it may be read only after the join.
  worker.join();
  return failure;
}

std::string TranscodeTest::Convert(const std::string& input, const std::string& inputOptions,
                                   const std::filesystem::path& output,
                                   const std::string& outputOptions) {
  if (std::string failure = Open(input, inputOptions, output, outputOptions); !failure.empty()) {
    return failure;
  }
  return Run();
}

}  // namespace ombrel::testing
