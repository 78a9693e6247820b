// Lossy OXQ against libjpeg-turbo (TurboJPEG) on the image tests' photos.
// BM_Preset/p codes every photo with preset p (its own transform and
// sampling) and times the encoding; its counters carry OXQ's bits per
// pixel and PSNR-Y, and for 4:2:0 and 4:4:4 JPEG the PSNR-Y at the quality
// whose file size is nearest OXQ's, bisected per photo ("d420", "d444":
// OXQ's PSNR-Y less JPEG's, in dB, averaged over the photos). BM_Decode
// times decoding preset 2's photos with 1 and with N line workers, beside
// TurboJPEG's decoding of the 4:2:0 JPEG of the same size. scripts/bench_oxq.sh
// runs it once inside the test desktop.
#include <turbojpeg.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "common/codec/oxmir_coding_presets.h"
#include "common/system/s_platform_services.h"
#include "tests/common/codec/image_test_support.h"

namespace {

using ImageTest::Image;

const std::vector<Image>& Photos() {
  static const std::vector<Image> photos = [] {
    std::vector<Image> images;
    for (const std::string& path : ImageTest::FixtureFiles("photo_")) {
      images.push_back(ImageTest::LoadPng(path, true));
    }
    return images;
  }();
  return photos;
}

double PsnrY(const Image& a, const Image& b) { return ImageTest::Measure(a, b).dLuminance; }

ImageTest::IMAGE_INFORMATION PresetInfo(int nPreset, const Image& image, OXMIR::IMAGE_ENCODER_PARAMETER& params) {
  ImageTest::IMAGE_INFORMATION info{};
  info.dwFormatType = image.nFormat;
  info.nWidth = static_cast<uint32_t>(image.nWidth);
  info.nHeight = image.nHeight;
  info.nBitsPerPixel = image.nBits;
  OXMIR::SetImagePreset(nPreset, params, info);
  return info;
}

std::vector<uint8_t> EncodeOXQ(int nPreset, const Image& image) {
  OXMIR::ZGLImageEncoder encoder;
  encoder.Initialize(PresetInfo(nPreset, image, encoder.m_parameters));
  return ImageTest::Encode(encoder, image, 0);
}

Image DecodeOXQ(int nPreset, const Image& image, const std::vector<uint8_t>& bytes, unsigned nWorkers = 0) {
  OXMIR::IMAGE_ENCODER_PARAMETER params;
  OXMIR::ZGLImageDecoder decoder;
  decoder.SetLineWorkerLimit(nWorkers);
  decoder.Initialize(PresetInfo(nPreset, image, params));
  Image decoded(image.nFormat, 32, image.nWidth, image.nHeight);
  ImageTest::Decode(decoder, bytes, decoded);
  return decoded;
}

std::vector<uint8_t> EncodeJpeg(const Image& image, int nQuality, int nSampling) {
  tjhandle handle = tjInitCompress();
  unsigned char* pJpeg = nullptr;
  unsigned long nSize = 0;
  tjCompress2(handle, image.pixels.data(), image.nWidth, image.nPitch, image.nHeight, TJPF_BGRX, &pJpeg, &nSize,
              nSampling, nQuality, 0);
  std::vector<uint8_t> bytes(pJpeg, pJpeg + nSize);
  tjFree(pJpeg);
  tjDestroy(handle);
  return bytes;
}

Image DecodeJpeg(tjhandle handle, const std::vector<uint8_t>& bytes, const Image& like) {
  Image decoded(like.nFormat, 32, like.nWidth, like.nHeight);
  tjDecompress2(handle, bytes.data(), bytes.size(), decoded.pixels.data(), like.nWidth, like.nPitch, like.nHeight,
                TJPF_BGRX, 0);
  return decoded;
}

// The JPEG quality whose file is nearest nTarget bytes.
int NearestQuality(const Image& image, size_t nTarget, int nSampling) {
  int nLow = 1;
  int nHigh = 100;
  while (nLow < nHigh) {
    const int nMiddle = (nLow + nHigh) / 2;
    if (EncodeJpeg(image, nMiddle, nSampling).size() < nTarget) {
      nLow = nMiddle + 1;
    } else {
      nHigh = nMiddle;
    }
  }
  int nBest = nLow;
  size_t nBestDistance = SIZE_MAX;
  for (int q = std::max(1, nLow - 1); q <= std::min(100, nLow + 1); ++q) {
    const size_t nSize = EncodeJpeg(image, q, nSampling).size();
    const size_t nDistance = nSize > nTarget ? nSize - nTarget : nTarget - nSize;
    if (nDistance < nBestDistance) {
      nBestDistance = nDistance;
      nBest = q;
    }
  }
  return nBest;
}

void BM_Preset(benchmark::State& state) {
  const int nPreset = static_cast<int>(state.range(0));
  const std::vector<Image>& photos = Photos();
  for (auto _ : state) {
    for (const Image& photo : photos) {
      benchmark::DoNotOptimize(EncodeOXQ(nPreset, photo));
    }
  }
  double dBits = 0;
  double dPixels = 0;
  double dPsnr = 0;
  double d420 = 0;
  double d444 = 0;
  tjhandle handle = tjInitDecompress();
  for (const Image& photo : photos) {
    const std::vector<uint8_t> bytes = EncodeOXQ(nPreset, photo);
    const double dOwn = PsnrY(photo, DecodeOXQ(nPreset, photo, bytes));
    dBits += 8.0 * bytes.size();
    dPixels += double(photo.nWidth) * photo.nHeight;
    dPsnr += dOwn;
    for (int nSampling : {TJSAMP_420, TJSAMP_444}) {
      const int nQuality = NearestQuality(photo, bytes.size(), nSampling);
      const double dJpeg = PsnrY(photo, DecodeJpeg(handle, EncodeJpeg(photo, nQuality, nSampling), photo));
      (nSampling == TJSAMP_420 ? d420 : d444) += dOwn - dJpeg;
    }
  }
  tjDestroy(handle);
  const double n = static_cast<double>(photos.size());
  state.counters["bpp"] = dBits / dPixels;
  state.counters["psnr_y"] = dPsnr / n;
  state.counters["d420"] = d420 / n;
  state.counters["d444"] = d444 / n;
  state.counters["MP/s"] = benchmark::Counter(dPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Preset)->DenseRange(0, OXMIR::kImagePresetCount - 1)->Unit(benchmark::kMillisecond);

// Decoding preset 2's photos (DCT, 4:2:0) with 1 or with one line worker
// per processor.
void BM_DecodeOXQ(benchmark::State& state) {
  const unsigned nWorkers = state.range(0) == 1 ? 1 : SSystem::GetLogicalProcessorCount();
  const std::vector<Image>& photos = Photos();
  std::vector<std::vector<uint8_t>> coded;
  double dPixels = 0;
  for (const Image& photo : photos) {
    coded.push_back(EncodeOXQ(2, photo));
    dPixels += double(photo.nWidth) * photo.nHeight;
  }
  for (auto _ : state) {
    for (size_t i = 0; i < photos.size(); ++i) {
      benchmark::DoNotOptimize(DecodeOXQ(2, photos[i], coded[i], nWorkers));
    }
  }
  state.counters["workers"] = nWorkers;
  state.counters["MP/s"] = benchmark::Counter(dPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeOXQ)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// TurboJPEG decoding the 4:2:0 JPEG of the size of preset 2's OXQ files.
void BM_DecodeTurboJPEG(benchmark::State& state) {
  const std::vector<Image>& photos = Photos();
  std::vector<std::vector<uint8_t>> coded;
  double dPixels = 0;
  for (const Image& photo : photos) {
    coded.push_back(EncodeJpeg(photo, NearestQuality(photo, EncodeOXQ(2, photo).size(), TJSAMP_420), TJSAMP_420));
    dPixels += double(photo.nWidth) * photo.nHeight;
  }
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    for (size_t i = 0; i < photos.size(); ++i) {
      benchmark::DoNotOptimize(DecodeJpeg(handle, coded[i], photos[i]));
    }
  }
  tjDestroy(handle);
  state.counters["MP/s"] = benchmark::Counter(dPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeTurboJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
