// Routes each line the media libraries log to the component whose task runs
// on the logging thread. One registry for the whole process.
#pragma once

namespace ombrel {

class TCustomFFmpegVCL;

void RegisterComponent(TCustomFFmpegVCL& component);
// After this returns no line reaches the component any more (main thread).
void UnregisterComponent(TCustomFFmpegVCL& component);

// Points the libraries' log at the registry; done once.
void InstallLibraryLogRouting();

}  // namespace ombrel
