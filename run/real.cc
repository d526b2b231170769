// run/real.cc
#include "run/real.h"

#include <cstdint>
#include <cstring>

namespace {

// A double has 53 significant bits; a real keeps the first 40 of them.
constexpr int DroppedBits = 53 - RealSignificandBits;
constexpr uint64_t DroppedMask = (uint64_t{1} << DroppedBits) - 1;
constexpr uint64_t Half = uint64_t{1} << (DroppedBits - 1);
constexpr uint64_t ExponentBits = uint64_t{0x7FF} << 52;

// The one half rule, for the bits past the 40th (`rest`) against a half
// of the 40th: past a half the magnitude goes up, short of it down; on a
// half the exact value beyond x decides, and a true half goes away from
// zero.
template <typename Bits>
bool MagnitudeUp(Bits rest, Bits half, double x, double beyond) {
  if (rest != half) return rest > half;
  return x > 0 ? beyond >= 0.0 : beyond <= 0.0;
}

uint64_t BitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double OfBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

bool IsFinite(double x) { return (BitsOf(x) & ExponentBits) != ExponentBits; }

// A finite double as M x 2^E, M a whole number below 2^53.
struct Binary {
  bool negative;
  uint64_t m;
  int e;
};
Binary BinaryOf(double x) {
  uint64_t bits = BitsOf(x);
  int field = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (field != 0) m |= uint64_t{1} << 52;
  return {(bits >> 63) != 0, m, (field == 0 ? 1 : field) - 1075};
}

// A whole number of 256 bits, least significant limb first.
struct Wide {
  uint32_t limb[8] = {};

  // Adds `value` x 2^shift; the sum stays below 2^256.
  void Add(uint64_t value, int shift) {
    uint64_t carry = 0;
    int word = shift / 32;
    int bit = shift % 32;
    // value << bit spans up to three limbs.
    uint64_t low = value << bit;
    uint64_t high = bit == 0 ? 0 : value >> (64 - bit);
    uint64_t parts[3] = {low & 0xFFFFFFFF, low >> 32, high};
    for (int i = word; i < 8; ++i) {
      uint64_t part = i - word < 3 ? parts[i - word] : 0;
      uint64_t sum = uint64_t{limb[i]} + part + carry;
      limb[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
      if (i - word >= 2 && carry == 0) break;
    }
  }
  // The 106-bit product y x z, times 2^shift.
  void AddProduct(uint64_t y, uint64_t z, int shift) {
    uint64_t y0 = y & 0xFFFFFFFF, y1 = y >> 32;
    uint64_t z0 = z & 0xFFFFFFFF, z1 = z >> 32;
    Add(y0 * z0, shift);
    Add(y0 * z1, shift + 32);
    Add(y1 * z0, shift + 32);
    Add(y1 * z1, shift + 64);
  }
  int Compare(const Wide& o) const {
    for (int i = 7; i >= 0; --i)
      if (limb[i] != o.limb[i]) return limb[i] > o.limb[i] ? 1 : -1;
    return 0;
  }
  // this - o, o not above this.
  void Subtract(const Wide& o) {
    int64_t borrow = 0;
    for (int i = 0; i < 8; ++i) {
      int64_t v = int64_t{limb[i]} - o.limb[i] - borrow;
      borrow = v < 0 ? 1 : 0;
      limb[i] = static_cast<uint32_t>(v + (borrow << 32));
    }
  }
  void AddWide(const Wide& o) {
    uint64_t carry = 0;
    for (int i = 0; i < 8; ++i) {
      uint64_t sum = uint64_t{limb[i]} + o.limb[i] + carry;
      limb[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
  }
  int BitLength() const {
    for (int i = 7; i >= 0; --i)
      if (limb[i] != 0) return 32 * i + 32 - __builtin_clz(limb[i]);
    return 0;
  }
  bool IsPowerOfTwo() const {
    int ones = 0;
    for (uint32_t l : limb) ones += __builtin_popcount(l);
    return ones == 1;
  }
};

// The sign of y x z - x, as fma(y, z, -x) rounds it: -1, 0 or 1, and 0
// also when the exact value is not zero but rounds to zero (at most
// 2^-1075 in magnitude). The arguments are finite.
double SignOfProductLess(double y, double z, double x) {
  Binary by = BinaryOf(y), bz = BinaryOf(z), bx = BinaryOf(x);
  bool productNegative = by.negative != bz.negative;
  uint64_t productM = by.m == 0 || bz.m == 0 ? 0 : 1;  // zero or not
  int ep = by.e + bz.e;
  if (productM == 0 && bx.m == 0) return 0.0;
  if (productM == 0) return bx.negative ? 1.0 : -1.0;
  double productSign = productNegative ? -1.0 : 1.0;
  if (bx.m != 0) {
    // One far above the other decides, and the difference is then far
    // from the range that rounds to zero.
    if (bx.e >= ep + 108) return bx.negative ? 1.0 : -1.0;
    if (ep >= bx.e + 55) return productSign;
  }
  int e0 = bx.m != 0 && bx.e < ep ? bx.e : ep;
  Wide a;
  a.AddProduct(by.m, bz.m, ep - e0);
  Wide b;
  if (bx.m != 0) b.Add(bx.m, bx.e - e0);
  double sign = productSign;
  if (productNegative == bx.negative) {
    int c = a.Compare(b);
    if (c == 0) return 0.0;
    if (c < 0) {
      b.Subtract(a);
      a = b;
      sign = -sign;
    } else {
      a.Subtract(b);
    }
  } else {
    a.AddWide(b);
  }
  int length = a.BitLength();
  if (length + e0 <= -1075 || (length - 1 + e0 == -1075 && a.IsPowerOfTwo()))
    return 0.0;
  return sign;
}

// Whether |x| lies within 2^-500 and 2^500: then the products below, and
// their errors, are far from overflow and underflow.
bool Moderate(double x) {
  uint32_t field = static_cast<uint32_t>((BitsOf(x) >> 52) & 0x7FF);
  return field - (1023 - 500) < 1000;
}

// x = high + low, each of at most 26 significant bits (Veltkamp), so that
// the products of the halves are exact.
void SplitHalves(double x, double* high, double* low) {
  double c = 134217729.0 * x;  // 2^27 + 1
  *high = c - (c - x);
  *low = x - *high;
}

// The exact y x z - fl(y x z) of moderate y and z (Dekker).
double ProductError(double y, double z, double p) {
  double yh, yl, zh, zl;
  SplitHalves(y, &yh, &yl);
  SplitHalves(z, &zh, &zl);
  return ((yh * zh - p) + yh * zl + yl * zh) + yl * zl;
}

// The sign of fma(a, b, -p), p being a x b rounded: of the product's
// error.
double ProductErrorSign(double a, double b, double p) {
  if (p == 0) return 0.0;  // Round40 of a zero asks nothing more
  if (Moderate(a) && Moderate(b) && Moderate(p)) {
    double error = ProductError(a, b, p);
    return error > 0 ? 1.0 : error < 0 ? -1.0 : 0.0;
  }
  return SignOfProductLess(a, b, p);
}

// The sign of fma(-q, b, a), q being a / b rounded: of a - q x b.
double RemainderSign(double q, double b, double a) {
  if (q == 0) return 0.0;  // Round40 of a zero asks nothing more
  if (Moderate(q) && Moderate(b) && Moderate(a)) {
    double p = q * b;
    // p is within a factor of 2 of a, so a - p is exact (Sterbenz), and
    // the sign of a rounded sum or difference is that of the exact one.
    double magnitudeA = a < 0 ? -a : a;
    double magnitudeP = p < 0 ? -p : p;
    if ((a < 0) == (p < 0) && magnitudeP <= 2 * magnitudeA &&
        magnitudeA <= 2 * magnitudeP) {
      double d = (a - p) - ProductError(q, b, p);
      return d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0;
    }
  }
  return -SignOfProductLess(q, b, a);
}

// 10^e for e = -323 to -23 and 23 to 308, as the maths library's powl
// gives them: the test holds every one against it.
constexpr long double PowersOfTen[] = {
    0x8.18995ce7aa0e1b2p-1076L, 0xa.1ebfb4219491a1fp-1073L,
    0xc.a66fa129f9b60a7p-1070L, 0xf.d00b897478238d1p-1067L,
    0x9.e20735e8cb16382p-1063L, 0xc.5a890362fddbc63p-1060L,
    0xf.712b443bbd52b7cp-1057L, 0x9.a6bb0aa55653b2dp-1053L,
    0xc.1069cd4eabe89f9p-1050L, 0xf.148440a256e2c77p-1047L,
    0x9.6cd2a865764dbcap-1043L, 0xb.c807527ed3e12bdp-1040L,
    0xe.ba09271e88d976cp-1037L, 0x9.3445b8731587ea4p-1033L,
    0xb.8157268fdae9e4cp-1030L, 0xe.61acf033d1a45dfp-1027L,
    0x8.fd0c16206306bacp-1023L, 0xb.3c4f1ba87bc8696p-1020L,
    0xe.0b62e2929aba83cp-1017L, 0x8.c71dcd9ba0b4926p-1013L,
    0xa.f8e5410288e1b6fp-1010L, 0xd.b71e91432b1a24bp-1007L,
    0x8.92731ac9faf056fp-1003L, 0xa.b70fe17c79ac6cap-1000L,
    0xd.64d3d9db981787dp-997L,  0x8.5f0468293f0eb4ep-993L,
    0xa.76c582338ed2622p-990L,  0xd.1476e2c07286faap-987L,
    0x8.2cca4db847945cap-983L,  0xa.37fce126597973dp-980L,
    0xc.c5fc196fefd7d0cp-977L,  0xf.f77b1fcbebcdc4fp-974L,
    0x9.faacf3df73609b2p-970L,  0xc.795830d75038c1ep-967L,
    0xf.97ae3d0d2446f25p-964L,  0x9.becce62836ac577p-960L,
    0xc.2e801fb244576d5p-957L,  0xf.3a20279ed56d48ap-954L,
    0x9.845418c345644d6p-950L,  0xb.e5691ef416bd60cp-947L,
    0xe.dec366b11c6cb8fp-944L,  0x9.4b3a202eb1c3f3ap-940L,
    0xb.9e08a83a5e34f08p-937L,  0xe.858ad248f5c22cap-934L,
    0x9.1376c36d99995bep-930L,  0xb.58547448ffffb2ep-927L,
    0xe.2e69915b3fff9f9p-924L,  0x8.dd01fad907ffc3cp-920L,
    0xb.1442798f49ffb4ap-917L,  0xd.d95317f31c7fa1dp-914L,
    0x8.a7d3eef7f1cfc52p-910L,  0xa.d1c8eab5ee43b67p-907L,
    0xd.863b256369d4a4p-904L,   0x8.73e4f75e2224e68p-900L,
    0xa.90de3535aaae202p-897L,  0xd.3515c2831559a83p-894L,
    0x8.412d9991ed58092p-890L,  0xa.5178fff668ae0b6p-887L,
    0xc.e5d73ff402d98e4p-884L,  0x8.0fa687f881c7f8ep-880L,
    0xa.139029f6a239f72p-877L,  0xc.987434744ac874fp-874L,
    0xf.be9141915d7a922p-871L,  0x9.d71ac8fada6c9b5p-867L,
    0xc.4ce17b399107c23p-864L,  0xf.6019da07f549b2cp-861L,
    0x9.9c102844f94e0fbp-857L,  0xc.0314325637a193ap-854L,
    0xf.03d93eebc589f88p-851L,  0x9.6267c7535b763b5p-847L,
    0xb.bb01b9283253ca2p-844L,  0xe.a9c227723ee8bcbp-841L,
    0x9.2a1958a7675175fp-837L,  0xb.749faed14125d36p-834L,
    0xe.51c79a85916f484p-831L,  0x8.f31cc0937ae58d3p-827L,
    0xb.2fe3f0b8599ef08p-824L,  0xd.fbdcece67006acap-821L,
    0x8.bd6a141006042bep-817L,  0xa.ecc49914078536dp-814L,
    0xd.a7f5bf590966849p-811L,  0x8.88f99797a5e012dp-807L,
    0xa.ab37fd7d8f58179p-804L,  0xd.5605fcdcf32e1d7p-801L,
    0x8.55c3be0a17fcd26p-797L,  0xa.6b34ad8c9dfc07p-794L,
    0xd.0601d8efc57b08cp-791L,  0x8.23c12795db6ce57p-787L,
    0xa.2cb1717b52481eep-784L,  0xc.b7ddcdda26da269p-781L,
    0xf.e5d54150b090b03p-778L,  0x9.efa548d26e5a6e2p-774L,
    0xc.6b8e9b0709f109ap-771L,  0xf.867241c8cc6d4c1p-768L,
    0x9.b407691d7fc44f8p-764L,  0xc.21094364dfb5637p-761L,
    0xf.294b943e17a2bc4p-758L,  0x9.79cf3ca6cec5b5bp-754L,
    0xb.d8430bd08277232p-751L,  0xe.ce53cec4a314ebep-748L,
    0x9.40f4613ae5ed136p-744L,  0xb.913179899f68584p-741L,
    0xe.757dd7ec07426e5p-738L,  0x9.096ea6f3848984fp-734L,
    0xb.4bca50b065abe63p-731L,  0xe.1ebce4dc7f16dfcp-728L,
    0x8.d3360f09cf6e4bdp-724L,  0xb.080392cc4349dedp-721L,
    0xd.ca04777f541c568p-718L,  0x8.9e42caaf9491b61p-714L,
    0xa.c5d37d5b79b6239p-711L,  0xd.77485cb25823ac8p-708L,
    0x8.6a8d39ef77164bdp-704L,  0xa.8530886b54dbdecp-701L,
    0xd.267caa862a12d67p-698L,  0x8.380dea93da4bc6p-694L,
    0xa.46116538d0deb78p-691L,  0xc.d795be870516656p-688L,
    0x8.06bd9714632dff6p-684L,  0xa.086cfcd97bf97f4p-681L,
    0xc.8a883c0fdaf7dfp-678L,   0xf.ad2a4b13d1b5d6cp-675L,
    0x9.cc3a6eec6311a64p-671L,  0xc.3f490aa77bd60fdp-668L,
    0xf.4f1b4d515acb93cp-665L,  0x9.91711052d8bf3c5p-661L,
    0xb.f5cd54678eef0b7p-658L,  0xe.f340a98172aace4p-655L,
    0x9.580869f0e7aac0fp-651L,  0xb.ae0a846d2195712p-648L,
    0xe.998d258869facd7p-645L,  0x9.1ff83775423cc06p-641L,
    0xb.67f6455292cbf08p-638L,  0xe.41f3d6a7377eecap-635L,
    0x8.e938662882af53ep-631L,  0xb.23867fb2a35b28ep-628L,
    0xd.ec681f9f4c31f32p-625L,  0x8.b3c113c38f9f37fp-621L,
    0xa.e0b158b4738705ep-618L,  0xd.98ddaee19068c76p-615L,
    0x8.7f8a8d4cfa417cap-611L,  0xa.9f6d30a038d1dbcp-608L,
    0xd.47487cc8470652cp-605L,  0x8.4c8d4dfd2c63f3bp-601L,
    0xa.5fb0a17c777cf0ap-598L,  0xc.f79cc9db955c2ccp-595L,
    0x8.1ac1fe293d599cp-591L,   0xa.21727db38cb003p-588L,
    0xc.a9cf1d206fdc03cp-585L,  0xf.d442e4688bd304bp-582L,
    0x9.e4a9cec15763e2ep-578L,  0xc.5dd44271ad3cdbap-575L,
    0xf.7549530e188c129p-572L,  0x9.a94dd3e8cf578bap-568L,
    0xc.13a148e3032d6e8p-565L,  0xf.18899b1bc3f8ca2p-562L,
    0x9.6f5600f15a7b7e5p-558L,  0xb.cb2b812db11a5dep-555L,
    0xe.bdf661791d60f56p-552L,  0x9.36b9fcebb25c996p-548L,
    0xb.84687c269ef3bfbp-545L,  0xe.65829b3046b0afap-542L,
    0x8.ff71a0fe2c2e6dcp-538L,  0xb.3f4e093db73a093p-535L,
    0xe.0f218b8d25088b8p-532L,  0x8.c974f7383725573p-528L,
    0xa.fbd2350644eeadp-525L,   0xd.bac6c247d62a584p-522L,
    0x8.94bc396ce5da772p-518L,  0xa.b9eb47c81f5114fp-515L,
    0xd.686619ba27255a3p-512L,  0x8.613fd0145877586p-508L,
    0xa.798fc4196e952e7p-505L,  0xd.17f3b51fca3a7a1p-502L,
    0x8.2ef85133de648c5p-498L,  0xa.3ab66580d5fdaf6p-495L,
    0xc.c963fee10b7d1b3p-492L,  0xf.fbbcfe994e5c62p-489L,
    0x9.fd561f1fd0f9bd4p-485L,  0xc.7caba6e7c5382c9p-482L,
    0xf.9bd690a1b68637bp-479L,  0x9.c1661a651213e2dp-475L,
    0xc.31bfa0fe5698db8p-472L,  0xf.3e2f893dec3f126p-469L,
    0x9.86ddb5c6b3a76b8p-465L,  0xb.e89523386091466p-462L,
    0xe.e2ba6c0678b598p-459L,   0x9.4db483840b717fp-455L,
    0xb.a121a4650e4ddecp-452L,  0xe.896a0d7e51e1566p-449L,
    0x9.15e2486ef32cd6p-445L,   0xb.5b5ada8aaff80b8p-442L,
    0xe.3231912d5bf60e6p-439L,  0x8.df5efabc5979c9p-435L,
    0xb.1736b96b6fd83b4p-432L,  0xd.dd0467c64bce4a1p-429L,
    0x8.aa22c0dbef60ee4p-425L,  0xa.d4ab7112eb3929ep-422L,
    0xd.89d64d57a607745p-419L,  0x8.7625f056c7c4a8bp-415L,
    0xa.93af6c6c79b5d2ep-412L,  0xd.389b47879823479p-409L,
    0x8.43610cb4bf160ccp-405L,  0xa.54394fe1eedb8ffp-402L,
    0xc.e947a3da6a9273ep-399L,  0x8.11ccc668829b887p-395L,
    0xa.163ff802a3426a9p-392L,  0xc.9bcff6034c13053p-389L,
    0xf.c2c3f3841f17c68p-386L,  0x9.d9ba7832936edc1p-382L,
    0xc.5029163f384a931p-379L,  0xf.64335bcf065d37dp-376L,
    0x9.9ea0196163fa42ep-372L,  0xc.06481fb9bcf8d3ap-369L,
    0xf.07da27a82c37088p-366L,  0x9.64e858c91ba2655p-362L,
    0xb.be226efb628afeap-359L,  0xe.adab0aba3b2dbe5p-356L,
    0x9.2c8ae6b464fc96fp-352L,  0xb.77ada0617e3bbcbp-349L,
    0xe.55990879ddcaabep-346L,  0x8.f57fa54c2a9eab7p-342L,
    0xb.32df8e9f3546564p-339L,  0xd.ff9772470297ebep-336L,
    0x8.bfbea76c619ef36p-332L,  0xa.efae51477a06b04p-329L,
    0xd.ab99e59958885c5p-326L,  0x8.8b402f7fd75539bp-322L,
    0xa.ae103b5fcd2a882p-319L,  0xd.59944a37c0752a2p-316L,
    0x8.57fcae62d8493a5p-312L,  0xa.6dfbd9fb8e5b88fp-309L,
    0xd.097ad07a71f26b2p-306L,  0x8.25ecc24c873783p-302L,
    0xa.2f67f2dfa90563bp-299L,  0xc.bb41ef979346bcap-296L,
    0xf.ea126b7d78186bdp-293L,  0x9.f24b832e6b0f436p-289L,
    0xc.6ede63fa05d3144p-286L,  0xf.8a95fcf88747d94p-283L,
    0x9.b69dbe1b548ce7dp-279L,  0xc.24452da229b021cp-276L,
    0xf.2d56790ab41c2a3p-273L,  0x9.7c560ba6b0919a6p-269L,
    0xb.db6b8e905cb600fp-266L,  0xe.d246723473e3813p-263L,
    0x9.436c0760c86e30cp-259L,  0xb.94470938fa89bcfp-256L,
    0xe.7958cb87392c2c3p-253L,  0x9.0bd77f3483bb9bap-249L,
    0xb.4ecd5f01a4aa828p-246L,  0xe.2280b6c20dd5232p-243L,
    0x8.d590723948a535fp-239L,  0xb.0af48ec79ace837p-236L,
    0xd.cdb1b2798182245p-233L,  0x8.a08f0f8bf0f156bp-229L,
    0xa.c8b2d36eed2dac6p-226L,  0xd.7adf884aa879177p-223L,
    0x8.6ccbb52ea94baebp-219L,  0xa.87fea27a539e9a5p-216L,
    0xd.29fe4b18e88640ep-213L,  0x8.3a3eeeef9153e89p-209L,
    0xa.48ceaaab75a8e2cp-206L,  0xc.db02555653131b6p-203L,
    0x8.08e17555f3ebf12p-199L,  0xa.0b19d2ab70e6ed6p-196L,
    0xc.8de047564d20a8cp-193L,  0xf.b158592be068d2fp-190L,
    0x9.ced737bb6c4183dp-186L,  0xc.428d05aa4751e4dp-183L,
    0xf.53304714d9265ep-180L,   0x9.93fe2c6d07b7facp-176L,
    0xb.f8fdb78849a5f97p-173L,  0xe.f73d256a5c0f77dp-170L,
    0x9.5a8637627989aaep-166L,  0xb.b127c53b17ec15ap-163L,
    0xe.9d71b689dde71bp-160L,   0x9.226712162ab070ep-156L,
    0xb.6b00d69bb55c8d1p-153L,  0xe.45c10c42a2b3b06p-150L,
    0x8.eb98a7a9a5b04e3p-146L,  0xb.267ed1940f1c61cp-143L,
    0xd.f01e85f912e37a3p-140L,  0x8.b61313bbabce2c6p-136L,
    0xa.e397d8aa96c1b78p-133L,  0xd.9c7dced53c72256p-130L,
    0x8.81cea14545c7576p-126L,  0xa.a242499697392d3p-123L,
    0xd.4ad2dbfc3d07788p-120L,  0x8.4ec3c97da624ab5p-116L,
    0xa.6274bbdd0fadd62p-113L,  0xc.fb11ead453994bap-110L,
    0x8.1ceb32c4b43fcf5p-106L,  0xa.2425ff75e14fc32p-103L,
    0xc.ad2f7f5359a3b3ep-100L,  0xf.d87b5f28300ca0ep-97L,
    0x9.e74d1b791e07e48p-93L,   0xc.612062576589ddbp-90L,
    0xf.79687aed3eec551p-87L,   0x9.abe14cd44753b53p-83L,
    0xc.16d9a0095928a27p-80L,   0xa.968163f0a57b4p+73L,
    0xd.3c21bcecceda1p+76L,     0x8.4595161401484ap+80L,
    0xa.56fa5b99019a5c8p+83L,   0xc.ecb8f27f4200f3ap+86L,
    0x8.13f3978f8940984p+90L,   0xa.18f07d736b90be5p+93L,
    0xc.9f2c9cd04674edfp+96L,   0xf.c6f7c4045812296p+99L,
    0x9.dc5ada82b70b59ep+103L,  0xc.5371912364ce305p+106L,
    0xf.684df56c3e01bc7p+109L,  0x9.a130b963a6c115cp+113L,
    0xc.097ce7bc90715b3p+116L,  0xf.0bdc21abb48db2p+119L,
    0x9.6769950b50d88f4p+123L,  0xb.c143fa4e250eb31p+126L,
    0xe.b194f8e1ae525fdp+129L,  0x9.2efd1b8d0cf37bep+133L,
    0xb.7abc627050305aep+136L,  0xe.596b7b0c643c71ap+139L,
    0x8.f7e32ce7bea5c7p+143L,   0xb.35dbf821ae4f38cp+146L,
    0xe.0352f62a19e306fp+149L,  0x8.c213d9da502de45p+153L,
    0xa.f298d050e4395d7p+156L,  0xd.af3f04651d47b4cp+159L,
    0x8.8d8762bf324cd1p+163L,   0xa.b0e93b6efee0054p+166L,
    0xd.5d238a4abe98068p+169L,  0x8.5a36366eb71f041p+173L,
    0xa.70c3c40a64e6c52p+176L,  0xd.0cf4b50cfe20766p+179L,
    0x8.2818f1281ed44ap+183L,   0xa.321f2d7226895c8p+186L,
    0xc.bea6f8ceb02bb3ap+189L,  0xf.ee50b7025c36a08p+192L,
    0x9.f4f2726179a2245p+196L,  0xc.722f0ef9d80aad6p+199L,
    0xf.8ebad2b84e0d58cp+202L,  0x9.b934c3b330c8577p+206L,
    0xc.2781f49ffcfa6d5p+209L,  0xf.316271c7fc3908bp+212L,
    0x9.7edd871cfda3a57p+216L,  0xb.de94e8e43d0c8ecp+219L,
    0xe.d63a231d4c4fb27p+222L,  0x9.45e455f24fb1cf9p+226L,
    0xb.975d6b6ee39e436p+229L,  0xe.7d34c64a9c85d44p+232L,
    0x9.0e40fbeea1d3a4bp+236L,  0xb.51d13aea4a488dep+239L,
    0xe.264589a4dcdab15p+242L,  0x8.d7eb76070a08aedp+246L,
    0xb.0de65388cc8ada8p+249L,  0xd.d15fe86affad912p+252L,
    0x8.a2dbf142dfcc7abp+256L,  0xa.cb92ed9397bf996p+259L,
    0xd.7e77a8f87daf7fcp+262L,  0x8.6f0ac99b4e8dafdp+266L,
    0xa.8acd7c0222311bdp+269L,  0xd.2d80db02aabd62cp+272L,
    0x8.3c7088e1aab65dbp+276L,  0xa.4b8cab1a1563f52p+279L,
    0xc.de6fd5e09abcf27p+282L,  0x8.0b05e5ac60b6178p+286L,
    0xa.0dc75f1778e39d6p+289L,  0xc.913936dd571c84cp+292L,
    0xf.b5878494ace3a5fp+295L,  0x9.d174b2dcec0e47bp+299L,
    0xc.45d1df942711d9ap+302L,  0xf.5746577930d6501p+305L,
    0x9.968bf6abbe85f2p+309L,   0xb.fc2ef456ae276e8p+312L,
    0xe.fb3ab16c59b14a3p+315L,  0x9.5d04aee3b80ece6p+319L,
    0xb.b445da9ca61281fp+322L,  0xe.a1575143cf97227p+325L,
    0x9.24d692ca61be758p+329L,  0xb.6e0c377cfa2e12ep+332L,
    0xe.498f455c38b997ap+335L,  0x8.edf98b59a373fecp+339L,
    0xb.2977ee300c50fe8p+342L,  0xd.f3d5e9bc0f653e1p+345L,
    0x8.b865b215899f46dp+349L,  0xa.e67f1e9aec07188p+352L,
    0xd.a01ee641a708deap+355L,  0x8.84134fe908658b2p+359L,
    0xa.a51823e34a7eedfp+362L,  0xd.4e5e2cdc1d1ea96p+365L,
    0x8.50fadc09923329ep+369L,  0xa.6539930bf6bff46p+372L,
    0xc.fe87f7cef46ff17p+375L,  0x8.1f14fae158c5f6ep+379L,
    0xa.26da3999aef774ap+382L,  0xc.b090c8001ab551cp+385L,
    0xf.dcb4fa002162a63p+388L,  0x9.e9f11c4014dda7ep+392L,
    0xc.646d63501a1511ep+395L,  0xf.7d88bc24209a565p+398L,
    0x9.ae757596946075fp+402L,  0xc.1a12d2fc3978937p+405L,
    0xf.209787bb47d6b85p+408L,  0x9.745eb4d50ce6333p+412L,
    0xb.d176620a501fcp+415L,    0xe.c5d3fa8ce427bp+418L,
    0x9.3ba47c980e98cep+422L,   0xb.8a8d9bbe123f018p+425L,
    0xe.6d3102ad96cec1ep+428L,  0x9.043ea1ac7e41392p+432L,
    0xb.454e4a179dd1877p+435L,  0xe.16a1dc9d8545e95p+438L,
    0x8.ce2529e2734bb1dp+442L,  0xb.01ae745b101e9e4p+445L,
    0xd.c21a1171d42645ep+448L,  0x8.99504ae72497ebap+452L,
    0xa.bfa45da0edbde69p+455L,  0xd.6f8d7509292d603p+458L,
    0x8.65b86925b9bc5c2p+462L,  0xa.7f26836f282b732p+465L,
    0xd.1ef0244af2364ffp+468L,  0x8.335616aed761f2p+472L,
    0xa.402b9c5a8d3a6e7p+475L,  0xc.d036837130890a1p+478L,
    0x8.02221226be55a65p+482L,  0xa.02aa96b06deb0fep+485L,
    0xc.83553c5c8965d3dp+488L,  0xf.a42a8b73abbf48dp+491L,
    0x9.c69a97284b578d8p+495L,  0xc.38413cf25e2d70ep+498L,
    0xf.46518c2ef5b8cd2p+501L,  0x9.8bf2f79d5993803p+505L,
    0xb.eeefb584aff8604p+508L,  0xe.eaaba2e5dbf6785p+511L,
    0x9.52ab45cfa97a0b3p+515L,  0xb.a756174393d88ep+518L,
    0xe.912b9d1478ceb18p+521L,  0x9.1abb422ccb812efp+525L,
    0xb.616a12b7fe617aap+528L,  0xe.39c49765fdf9d95p+531L,
    0x8.e41ade9fbebc27dp+535L,  0xb.1d219647ae6b31cp+538L,
    0xd.e469fbd99a05fe4p+541L,  0x8.aec23d680043beep+545L,
    0xa.da72ccc20054aeap+548L,  0xd.910f7ff28069da4p+551L,
    0x8.7aa9aff79042287p+555L,  0xa.99541bf57452b28p+558L,
    0xd.3fa922f2d1675f2p+561L,  0x8.47c9b5d7c2e09b7p+565L,
    0xa.59bc234db398c25p+568L,  0xc.f02b2c21207ef2fp+571L,
    0x8.161afb94b44f57dp+575L,  0xa.1ba1ba79e1632dcp+578L,
    0xc.a28a291859bbf93p+581L,  0xf.cb2cb35e702af78p+584L,
    0x9.defbf01b061adabp+588L,  0xc.56baec21c7a1916p+591L,
    0xf.6c69a72a3989f5cp+594L,  0x9.a3c2087a63f6399p+598L,
    0xc.0cb28a98fcf3c8p+601L,   0xf.0fdf2d3f3c30b9fp+604L,
    0x9.69eb7c47859e744p+608L,  0xb.c4665b596706114p+611L,
    0xe.b57ff22fc0c795ap+614L,  0x9.316ff75dd87cbd8p+618L,
    0xb.7dcbf5354e9becep+621L,  0xe.5d3ef282a242e82p+624L,
    0x8.fa475791a569d11p+628L,  0xb.38d92d760ec4455p+631L,
    0xe.070f78d3927556ap+634L,  0x8.c469ab843b89563p+638L,
    0xa.f58416654a6babbp+641L,  0xd.b2e51bfe9d0696ap+644L,
    0x8.8fcf317f22241e2p+648L,  0xa.b3c2fddeeaad25bp+651L,
    0xd.60b3bd56a5586f2p+654L,  0x8.5c7056562757457p+658L,
    0xa.738c6bebb12d16cp+661L,  0xd.106f86e69d785c8p+664L,
    0x8.2a45b450226b39dp+668L,  0xa.34d721642b06084p+671L,
    0xc.c20ce9bd35c78a5p+674L,  0xf.f290242c83396cep+677L,
    0x9.f79a169bd203e41p+681L,  0xc.75809c42c684dd1p+684L,
    0xf.92e0c3537826146p+687L,  0x9.bbcc7a142b17cccp+691L,
    0xc.2abf989935ddbfep+694L,  0xf.356f7ebf83552fep+697L,
    0x9.8165af37b2153dfp+701L,  0xb.e1bf1b059e9a8d6p+704L,
    0xe.da2ee1c7064130cp+707L,  0x9.485d4d1c63e8be8p+711L,
    0xb.9a74a0637ce2ee2p+714L,  0xe.8111c87c5c1ba9ap+717L,
    0x9.10ab1d4db9914ap+721L,   0xb.54d5e4a127f59c8p+724L,
    0xe.2a0b5dc971f303ap+727L,  0x8.da471a9de737e24p+731L,
    0xb.10d8e1456105daep+734L,  0xd.d50f1996b947519p+737L,
    0x8.a5296ffe33cc93p+741L,   0xa.ce73cbfdc0bfb7bp+744L,
    0xd.8210befd30efa5ap+747L,  0x8.714a775e3e95c78p+751L,
    0xa.8d9d1535ce3b396p+754L,  0xd.31045a8341ca07cp+757L,
    0x8.3ea2b892091e44ep+761L,  0xa.4e4b66b68b65d61p+764L,
    0xc.e1de40642e3f4b9p+767L,  0x8.0d2ae83e9ce78f4p+771L,
    0xa.1075a24e4421731p+774L,  0xc.94930ae1d529cfdp+777L,
    0xf.b9b7cd9a4a7443cp+780L,  0x9.d412e0806e88aa6p+784L,
    0xc.491798a08a2ad4fp+787L,  0xf.5b5d7ec8acb58a3p+790L,
    0x9.991a6f3d6bf1766p+794L,  0xb.ff610b0cc6edd3fp+797L,
    0xe.ff394dcff8a948fp+800L,  0x9.5f83d0a1fb69cd9p+804L,
    0xb.b764c4ca7a4441p+807L,   0xe.a53df5fd18d5514p+810L,
    0x9.2746b9be2f8552cp+814L,  0xb.7118682dbb66a78p+817L,
    0xe.4d5e82392a40515p+820L,  0x8.f05b1163ba6832dp+824L,
    0xb.2c71d5bca9023f8p+827L,  0xd.f78e4b2bd342cf6p+830L,
    0x8.bab8eefb6409c1ap+834L,  0xa.e9672aba3d0c321p+837L,
    0xd.a3c0f568cc4f3e9p+840L,  0x8.865899617fb1872p+844L,
    0xa.a7eebfb9df9de8ep+847L,  0xd.51ea6fa85785632p+850L,
    0x8.533285c936b35dfp+854L,  0xa.67ff273b8460356p+857L,
    0xd.01fef10a657842cp+860L,  0x8.213f56a67f6b29cp+864L,
    0xa.298f2c501f45f42p+867L,  0xc.b3f2f7642717713p+870L,
    0xf.e0efb53d30dd4d8p+873L,  0x9.ec95d1463e8a507p+877L,
    0xc.67bb4597ce2ce49p+880L,  0xf.81aa16fdc1b81dbp+883L,
    0x9.b10a4e5e9913129p+887L,  0xc.1d4ce1f63f57d73p+890L,
    0xf.24a01a73cf2dcdp+893L,   0x9.76e41088617ca02p+897L,
    0xb.d49d14aa79dbc82p+900L,  0xe.c9c459d51852ba3p+903L,
    0x9.3e1ab8252f33b46p+907L,  0xb.8da1662e7b00a18p+910L,
    0xe.7109bfba19c0c9dp+913L,  0x9.06a617d450187e2p+917L,
    0xb.484f9dc9641e9dbp+920L,  0xe.1a63853bbd26451p+923L,
    0x8.d07e33455637eb3p+927L,  0xb.049dc016abc5e6p+930L,
    0xd.c5c5301c56b75f8p+933L,  0x8.9b9b3e11b6329bbp+937L,
    0xa.c2820d9623bf429p+940L,  0xd.732290fbacaf134p+943L,
    0x8.67f59a9d4bed6cp+947L,   0xa.81f301449ee8c7p+950L,
    0xd.226fc195c6a2f8cp+953L,  0x8.3585d8fd9c25db8p+957L,
    0xa.42e74f3d032f526p+960L,  0xc.d3a1230c43fb26fp+963L,
    0x8.0444b5e7aa7cf85p+967L,  0xa.0555e361951c367p+970L,
    0xc.86ab5c39fa6344p+973L,   0xf.a856334878fc151p+976L,
    0x9.c935e00d4b9d8d2p+980L,  0xc.3b8358109e84f07p+983L,
    0xf.4a642e14c6262c9p+986L,  0x9.8e7e9cccfbd7dbep+990L,
    0xb.f21e44003acdd2dp+993L,  0xe.eea5d5004981478p+996L,
    0x9.5527a5202df0ccbp+1000L, 0xb.aa718e68396cffep+1003L,
    0xe.950df20247c83fdp+1006L, 0x9.1d28b7416cdd27ep+1010L,
    0xb.6472e511c81471ep+1013L, 0xe.3d8f9e563a198e5p+1016L,
    0x8.e679c2f5e44ff8fp+1020L,
};

}  // namespace

Real Round40(double x, double beyond) {
  // A normal double is rounded on its bits: the 13 below the 40 kept go,
  // and a carry out of the kept ones raises the exponent, as it must. A
  // subnormal one keeps fewer bits and takes the way below.
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  uint64_t exponentField = bits & ExponentBits;
  if (exponentField != 0 && exponentField != ExponentBits) {
    uint64_t dropped = bits & DroppedMask;
    bits -= dropped;
    if (MagnitudeUp(dropped, Half, x, beyond))
      bits += DroppedMask + 1;  // the sign bit is never reached
    double rounded;
    std::memcpy(&rounded, &bits, sizeof rounded);
    return rounded;
  }
  if (x == 0.0 || !IsFinite(x)) return NoNegativeZero(x);
  int exponent;
  double fraction = SplitBinary(x < 0 ? -x : x, &exponent);    // [0.5, 1)
  double scaled = ScaleBinary(fraction, RealSignificandBits);  // exact
  // Whole: the 40 bits make it below 2^40, which 64 bits hold.
  double whole = static_cast<double>(static_cast<uint64_t>(scaled));
  double rest = scaled - whole;  // exact: the bits beyond the 40th
  bool up = MagnitudeUp(rest, 0.5, x, beyond);
  double magnitude =
      ScaleBinary(whole + (up ? 1.0 : 0.0), exponent - RealSignificandBits);
  return NoNegativeZero(x < 0 ? -magnitude : magnitude);
}

Real Add40(Real a, Real b) {
  // Two-sum: s + error is the exact sum.
  double s = a + b;
  double bv = s - a;
  double error = (a - (s - bv)) + (b - bv);
  return Round40(s, error);
}

namespace {

// Whether Round40 of x may ask for `beyond`: of a normal x, only one
// whose bits past the 40th are a half leaves the rounding to the exact
// value's side, so for any other the error of a rounded product or
// quotient need not be found. Any x that is not normal is asked, too.
bool RoundingAsksBeyond(double x) {
  uint64_t bits = BitsOf(x);
  uint64_t field = bits & ExponentBits;
  return field == 0 || field == ExponentBits || (bits & DroppedMask) == Half;
}

}  // namespace

Real Mul40(Real a, Real b) {
  double p = a * b;
  if (!RoundingAsksBeyond(p)) return Round40(p, 0.0);
  // A factor of at most 40 significant bits by one of at most 13, such as
  // a real by 24, 60 or 100, has an exact product of at most 53 bits: p
  // is that product wherever p is normal and above 2^-1021 (no exact
  // value below 2^-1022 rounds up so far), and its error is 0.
  constexpr uint64_t Beyond13Bits = (uint64_t{1} << 40) - 1;
  uint64_t field = (BitsOf(p) >> 52) & 0x7FF;
  if ((BitsOf(a) & DroppedMask) == 0 && (BitsOf(b) & Beyond13Bits) == 0 &&
      field >= 2 && field != 0x7FF)
    return Round40(p, 0.0);
  // Only the sign of the exact error decides: that of fma(a, b, -p).
  return Round40(p, IsFinite(p) ? ProductErrorSign(a, b, p) : 0.0);
}

Real Div40(Real a, Real b) {
  double q = a / b;
  if (!RoundingAsksBeyond(q)) return Round40(q, 0.0);
  // The exact quotient lies beyond q by (a - q*b) / b, whose sign is that
  // of fma(-q, b, a).
  double remainder = IsFinite(q) ? RemainderSign(q, b, a) : 0.0;
  return Round40(q, b > 0 ? remainder : -remainder);
}

double RoundHalfAway(double x) {
  uint64_t bits = BitsOf(x);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  if (exponent == 1024) return x + x;  // an infinity, or a NaN made quiet
  if (exponent >= 52) return x;        // whole already
  uint64_t sign = bits & (uint64_t{1} << 63);
  if (exponent < -1) return OfBits(sign);  // below a half: a zero
  if (exponent == -1) return OfBits(sign | BitsOf(1.0));
  // Half a unit is added to the bits, a carry raising the exponent as it
  // must, and the fraction's bits go.
  uint64_t fraction = (uint64_t{1} << (52 - exponent)) - 1;
  bits += uint64_t{1} << (51 - exponent);
  return OfBits(bits & ~fraction);
}

double SplitBinary(double x, int* e) {
  *e = 0;
  if (!IsFinite(x)) return x + x;  // an infinity, or a NaN made quiet
  if (x == 0.0) return x;
  int shift = 0;
  if ((BitsOf(x) & ExponentBits) == 0) {  // subnormal: made normal, exactly
    x *= 0x1p54;
    shift = 54;
  }
  uint64_t bits = BitsOf(x);
  *e = static_cast<int>((bits >> 52) & 0x7FF) - 1022 - shift;
  return OfBits((bits & ~ExponentBits) | (uint64_t{1022} << 52));
}

double ScaleBinary(double x, int e) {
  // Steps of powers of two that are exact doubles; all but the last are
  // exact, and the last, kept out of the subnormal range until then, is
  // the one rounding.
  if (e > 1023) {
    x *= 0x1p1023;
    e -= 1023;
    if (e > 1023) {
      x *= 0x1p1023;
      e -= 1023;
      if (e > 1023) e = 1023;
    }
  } else if (e < -1022) {
    x *= 0x1p-1022 * 0x1p53;
    e += 1022 - 53;
    if (e < -1022) {
      x *= 0x1p-1022 * 0x1p53;
      e += 1022 - 53;
      if (e < -1022) e = -1022;
    }
  }
  return x * OfBits(static_cast<uint64_t>(1023 + e) << 52);
}

long double PowerOfTenLong(int e) {
  return PowersOfTen[e < 0 ? e + 323 : e - 23 + 301];
}
