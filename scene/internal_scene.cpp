// Scene state record: construction with its defaults and the process-wide
// tables, release of everything the scene owns, channel records and the
// Sobol' sequence that fills the random tables.
#include "scene/internal_scene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/camera.h"
#include "foundation/error.h"
#include "foundation/random.h"
#include "foundation/resource.h"
#include "gi/interface.h"
#include "image/kvt.h"
#include "image/imager.h"
#include "interiors/interior.h"
#include "lights/light.h"
#include "materials/material.h"
#include "objects/parametric/trimmer.h"
#include "patterns/framework/pattern.h"
#include "scene/object.h"
#include "scene/tables.h"

double TRIG_ASIN_TABLE[10002];
double TRIG_ACOS_TABLE[10002];
double TRIG_ASIN_DELTA_TABLE[10002];
double TRIG_ACOS_DELTA_TABLE[10002];
const double TRIG_ASIN_DELTA = 0.0002;
const double TRIG_ACOS_DELTA = 0.0002;
const double TRIG_ASIN_IDELTA = 5000.0;
const double TRIG_ACOS_IDELTA = 5000.0;
double W_TRIG_SIN_TABLE[65536];
double W_TRIG_COS_TABLE[65536];
double RANDOM_1D_TABLE[10000];
float RANDOM_2D_TABLE[10000][2];
float RANDOM_3D_TABLE[10000][3];
long RANDOM_1D_COUNTER = 0;
long RANDOM_2D_COUNTER = 0;
long RANDOM_3D_COUNTER = 0;

namespace {

// Shared direction integers of the Sobol' sequence, 1-based [bit][dimension].
const int kSobolDimensions = 6;
const int kSobolBits = 30;
uint32_t sobolDirections[kSobolBits + 1][kSobolDimensions + 1];
bool sobolReady = false;

void InitSobol() {
  static const int mdeg[kSobolDimensions + 1] = {0, 1, 2, 3, 3, 4, 4};
  static const uint32_t ip[kSobolDimensions + 1] = {0, 0, 1, 1, 2, 1, 4};
  static const uint32_t iv[24] = {1, 1, 1, 1, 1, 1, 3,  1,  3, 3,  1,  1,
                                  5, 7, 7, 3, 3, 5, 15, 11, 5, 15, 13, 9};
  for (int j = 1; j <= kSobolBits; j++)
    for (int k = 1; k <= kSobolDimensions; k++) {
      int index = 6 * (j - 1) + k - 1;
      sobolDirections[j][k] = index < 24 ? iv[index] : 0;
    }
  for (int k = 1; k <= kSobolDimensions; k++) {
    for (int j = 1; j <= mdeg[k]; j++)
      sobolDirections[j][k] <<= (kSobolBits - j);
    for (int j = mdeg[k] + 1; j <= kSobolBits; j++) {
      uint32_t p = ip[k];
      uint32_t i = sobolDirections[j - mdeg[k]][k];
      i ^= (i >> mdeg[k]);
      for (int l = mdeg[k] - 1; l >= 1; l--) {
        if (p & 1)
          i ^= sobolDirections[j - l][k];
        p >>= 1;
      }
      sobolDirections[j][k] = i;
    }
  }
  sobolReady = true;
}

// Deletes every element of a table of owned pointers and empties it.
template <class T>
void DeleteEach(KvPointerArray<T *> &table) {
  for (long i = 0; i < table.GetSize(); i++)
    delete table[i];
  table.SetSize(0);
}

// Deletes a chain of records linked through their next field.
template <class T>
void DeleteChain(T *&head) {
  while (head) {
    T *next = head->next;
    delete head;
    head = next;
  }
}

}  // namespace

KvQuasiRandomSequence::KvQuasiRandomSequence(long dimension)
    : n(dimension < 0 ? 0 : (dimension > kSobolDimensions ? kSobolDimensions : dimension)),
      scale(1.0f / 1073741824.0f),
      counter(0) {
  for (int k = 0; k <= kSobolDimensions; k++)
    ix[k] = 0;
  if (!sobolReady)
    InitSobol();
}

void KvQuasiRandomSequence::GetNext(float *point) {
  // Position of the lowest zero bit of the draw counter.
  unsigned long m = counter++;
  int j = 1;
  while (j <= kSobolBits && (m & 1)) {
    m >>= 1;
    j++;
  }
  if (j > kSobolBits) {
    KvReportError("overflow", "KvQuasiRandomSequence::GetNext()", 0);
    return;
  }
  for (long k = 1; k <= n; k++) {
    ix[k] ^= sobolDirections[j][k];
    point[k - 1] = static_cast<float>(ix[k]) * scale;
  }
}

double KvTableAcos(double x) {
  if (x != x)
    return x;
  if (x < -1.0)
    x = -1.0;
  else if (x > 1.0)
    x = 1.0;
  double position = (x + 1.0) * TRIG_ACOS_IDELTA;
  long i = static_cast<long>(position);
  // x = 1 lands on the last sample, whose difference is 0.
  return TRIG_ACOS_TABLE[i + 1] + (position - i) * TRIG_ACOS_DELTA_TABLE[i + 1];
}

void KvFillSceneTables() {
  // The tables never change once filled: every scene after the first finds
  // them ready.
  static bool filled = false;
  if (filled)
    return;
  // Arc sine and arc cosine of x = 0.0002 i - 1, and their differences.
  TRIG_ASIN_TABLE[0] = -M_PI / 2.0;
  TRIG_ACOS_TABLE[0] = M_PI;
  for (int i = 0; i <= 10000; i++) {
    double x = 0.0002 * i - 1.0;
    double c = 1.0 - x * x;
    double root = c > 0.0 ? std::sqrt(c) : 0.0;
    TRIG_ASIN_TABLE[i + 1] = std::atan2(x, root);
    TRIG_ACOS_TABLE[i + 1] = std::atan2(root, x);
  }
  TRIG_ASIN_DELTA_TABLE[0] = 0.0;
  TRIG_ACOS_DELTA_TABLE[0] = 0.0;
  for (int k = 1; k <= 10000; k++) {
    TRIG_ASIN_DELTA_TABLE[k] = TRIG_ASIN_TABLE[k + 1] - TRIG_ASIN_TABLE[k];
    TRIG_ACOS_DELTA_TABLE[k] = TRIG_ACOS_TABLE[k + 1] - TRIG_ACOS_TABLE[k];
  }
  TRIG_ASIN_DELTA_TABLE[10001] = 0.0;
  TRIG_ACOS_DELTA_TABLE[10001] = 0.0;

  // One full turn of sines and cosines; the last entry repeats angle 2 pi.
  for (int i = 0; i < 65536; i++) {
    double angle = 2.0 * M_PI * i / 65535.0;
    W_TRIG_SIN_TABLE[i] = std::sin(angle);
    W_TRIG_COS_TABLE[i] = std::cos(angle);
  }

  // Random tables: the minimal-standard generator from state 0 and the
  // 2- and 3-dimensional Sobol' sequences, drawn in step.
  KvQuasiRandomSequence sequence2(2);
  KvQuasiRandomSequence sequence3(3);
  long state = 0;
  for (int i = 0; i < 10000; i++) {
    RANDOM_1D_TABLE[i] = KvMinStdRandom(state);
    sequence2.GetNext(RANDOM_2D_TABLE[i]);
    sequence3.GetNext(RANDOM_3D_TABLE[i]);
  }

  KvFillLDEXP();
  filled = true;
}

KvChannel::KvChannel()
    : pathDepth(-1),
      transmissionCount(0),
      adcDepth(1),
      intTAGCount(0),
      floatTAGCount(0),
      intTAGs(0),
      floatTAGs(0),
      tagStamp(0) {
  for (long i = 0; i < KV_STACK_LIMIT; i++) {
    transmission[i] = 0;
    adcValues[i] = 0.0;
  }
  adcWeights[0] = KvVector3(1.0, 1.0, 1.0);
  adcValues[0] = 1.0;
}

KvChannel::~KvChannel() {
  delete[] intTAGs;
  delete[] floatTAGs;
}

KvInternalScene::KvInternalScene()
    : changed(1),
      cameraFactories(0),
      imagerFactories(0),
      interfaceFactories(0),
      interiorFactories(0),
      lightFactories(0),
      materialFactories(0),
      objectFactories(0),
      patternFactories(0),
      trimmerFactories(0),
      cameraNames(1000),
      imagerNames(1000),
      interfaceNames(1000),
      interiorNames(1000),
      lightNames(1000),
      materialNames(1000),
      objectNames(1000),
      patternNames(1000),
      trimmerNames(1000),
      errorHandler(KvDefaultErrorHandler),
      interfaceSlotNames(1000),
      interfaceCount(0),
      textureServer(0),
      cameras(100),
      cameraTypes(100),
      imagers(100),
      imagerStack(100),
      imagerTypes(100),
      interiors(100),
      interiorStack(100),
      interiorTypes(100),
      materials(100),
      materialStack(100),
      materialTypes(100),
      objects(10000),
      objectTypes(10000),
      patterns(100),
      patternTypes(100),
      textures(100),
      textureHandlers(100),
      trimmers(100),
      trimmerTypes(100),
      sceneObjects(10000),
      lights(100),
      lightTypes(100),
      lightSetStack(100),
      lightSets(0),
      currentLightSet(0),
      switchedLights(0),
      switchedPlaces(KvLongHash, 16),
      switchedGaps(0),
      transforms(0),
      inverseTransforms(0),
      transformDepth(0),
      accelerator(0),
      accelResolution(3),
      accelObjectsPerCell(5),
      accelMaxDepth(2),
      channels(0, 8),
      closedChannels(0),
      spareChannelNodes(0),
      tagNames(1000),
      intTAGDefaults(100),
      intTAGOutput(100),
      intTAGNames(100),
      floatTAGDefaults(100),
      floatTAGOutput(100),
      floatTAGNames(100) {
  for (long i = 0; i < KV_INTERFACE_SLOTS; i++)
    interfaces[i] = 0;
  for (long i = 0; i < KV_STACK_LIMIT; i++) {
    transformStack[i] = 0;
    inverseTransformStack[i] = 0;
  }
  KvFillSceneTables();
  KvRVectorInit();
}

KvInternalScene::~KvInternalScene() {
  // Elements, in the order objects, lights, imagers, materials, interiors,
  // trimmers, patterns.
  createdObjects.DeleteAll();
  createdLights.DeleteAll();
  createdImagers.DeleteAll();
  createdMaterials.DeleteAll();
  createdInteriors.DeleteAll();
  createdTrimmers.DeleteAll();
  createdPatterns.DeleteAll();

  DeleteChain(lightSets);
  DeleteChain(transforms);
  DeleteChain(inverseTransforms);

  ReleaseAccelerator(accelerator);

  // Texture handlers remove their temporary files and delete their textures.
  DeleteEach(textureHandlers);

  ReleaseTextureServer(textureServer);

  for (long i = 0; i < interfaceCount; i++)
    delete interfaces[i];
  interfaceCount = 0;

  DeleteEach(cameraFactories);
  DeleteEach(imagerFactories);
  DeleteEach(interfaceFactories);
  DeleteEach(interiorFactories);
  DeleteEach(lightFactories);
  DeleteEach(materialFactories);
  DeleteEach(objectFactories);
  DeleteEach(patternFactories);
  DeleteEach(trimmerFactories);

  delete closedChannels;
  closedChannels = 0;
  delete spareChannelNodes;
  spareChannelNodes = 0;

  for (long i = 0; i < intTAGNames.GetSize(); i++)
    std::free(intTAGNames[i]);
  for (long i = 0; i < floatTAGNames.GetSize(); i++)
    std::free(floatTAGNames[i]);
  // The channel store and the remaining arrays and tables go with their
  // members.
}
