/*
 * Forwards each call of the public probe to the one ProbeState made in the constructor, so the
 * open file, the stream counts and the last error all live behind that pointer. Loading, attaching
 * and closing change that state; the queries read it and add no checks or log messages of their
 * own. Close is virtual in the state, so a load or an attach, which closes first, also drops the
 * picture decoding resources.
 */
#include "probe/av_probe.h"

#include "probe/probe_state.h"

namespace ombrel {

TAVProbe::TAVProbe() : state_(std::make_unique<ProbeState>()) {}

// Defined here, where ProbeState is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TAVProbe::~TAVProbe() = default;

bool TAVProbe::LoadFile(const std::string& fileName, const std::string& formatName) {
  return state_->LoadFile(fileName, formatName);
}

void TAVProbe::Attach(AVFormatContext* context) { state_->Attach(context); }

void TAVProbe::Close() { state_->Close(); }

ProbeFileInfo TAVProbe::GetFileInfo() const { return state_->GetFileInfo(); }

ProbeAudioInfo TAVProbe::GetAudioInfo(int index) const { return state_->GetAudioInfo(index); }

ProbeVideoInfo TAVProbe::GetVideoInfo(int index) const { return state_->GetVideoInfo(index); }

std::vector<ProbeTrack> TAVProbe::GetTracks() const { return state_->GetTracks(); }

std::string TAVProbe::GetFileName() const { return state_->GetFileName(); }

int64_t TAVProbe::GetFileSize() const { return state_->GetFileSize(); }

int TAVProbe::StreamCount() const { return state_->StreamCount(); }

int TAVProbe::ProgramCount() const { return state_->ProgramCount(); }

int TAVProbe::AudioStreamCount() const { return state_->AudioStreamCount(); }

int TAVProbe::VideoStreamCount() const { return state_->VideoStreamCount(); }

int TAVProbe::SubtitleStreamCount() const { return state_->SubtitleStreamCount(); }

int TAVProbe::FirstAudioStream() const { return state_->FirstAudioStream(); }

int TAVProbe::FirstVideoStream() const { return state_->FirstVideoStream(); }

int TAVProbe::FirstSubtitleStream() const { return state_->FirstSubtitleStream(); }

const std::string& TAVProbe::LastError() const { return state_->LastError(); }

const std::string& TAVProbe::ForcedFormat() const { return state_->ForcedFormat(); }

AVFormatContext* TAVProbe::Context() const { return state_->Context(); }

bool TAVProbe::OwnsContext() const { return state_->OwnsContext(); }

}  // namespace ombrel
