// Draws the demo's four texture pictures and writes them as uncompressed
// 24-bit BMP files, or draws the programs' Windows icon:
//
//     make_pictures [folder]      (default: the working directory)
//     make_pictures --icon file.ico
//
// Everything is procedural and seeded, so the output is the same on every
// run. Each picture is lopsided on purpose, top to bottom and left to
// right, so that a flipped or mirrored texture is plain to see, and one of
// them is 250 pixels wide so that its rows need padding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const double Pi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

Rgb operator+(Rgb a, Rgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, double k)
{
    return {a.r * k, a.g * k, a.b * k};
}
Rgb Mix(Rgb a, Rgb b, double t)
{
    return a * (1 - t) + b * t;
}

double Clamp01(double x)
{
    return std::min(1.0, std::max(0.0, x));
}

double Smoothstep(double edge0, double edge1, double x)
{
    double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// Small deterministic random numbers; the standard distributions are not
// the same on every library, and the pictures should be.
struct Random {
    uint32_t state;
    double Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 4294967296.0;
    }
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }
};

double Hash(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) / 4294967296.0;
}

double ValueNoise(double x, double y, int seed)
{
    int ix = int(std::floor(x));
    int iy = int(std::floor(y));
    double fx = x - ix;
    double fy = y - iy;
    double sx = fx * fx * (3 - 2 * fx);
    double sy = fy * fy * (3 - 2 * fy);
    double top = Hash(ix, iy, seed) * (1 - sx) + Hash(ix + 1, iy, seed) * sx;
    double bottom = Hash(ix, iy + 1, seed) * (1 - sx) + Hash(ix + 1, iy + 1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

// Fractal noise in [0, 1).
double Fbm(double x, double y, int seed, int octaves = 5)
{
    double sum = 0;
    double amplitude = 0.5;
    double total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x, y, seed + i);
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax;
    double dy = by - ay;
    double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? Clamp01(((px - ax) * dx + (py - ay) * dy) / lengthSquared) : 0;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// x grows to the right, y downwards; (0, 0) is the top-left corner.
using Shader = std::function<Rgb(double x, double y)>;

struct Picture {
    int width;
    int height;
    std::vector<Rgb> pixels; // top row first
};

// Averages 4 x 4 samples a pixel, which smooths every edge.
Picture Render(int width, int height, const Shader& shade)
{
    const int n = 4;
    Picture picture {width, height, std::vector<Rgb>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb sum {0, 0, 0};
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    sum = sum + shade(x + (i + 0.5) / n, y + (j + 0.5) / n);
                }
            }
            picture.pixels[size_t(y) * size_t(width) + size_t(x)] = sum * (1.0 / (n * n));
        }
    }
    return picture;
}

void PutLe(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

unsigned char ToByte(double channel)
{
    return static_cast<unsigned char>(std::lround(Clamp01(channel) * 255));
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "Unable to create %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "Unable to write %s\n", path.c_str());
    }
    return ok;
}

// A plain BMP: 40-byte header, pixels at byte 54, rows bottom-up as BGR
// padded to 4 bytes.
bool WriteBmp(const std::string& path, const Picture& picture)
{
    const uint32_t rowBytes = (3 * uint32_t(picture.width) + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * uint32_t(picture.height);
    std::vector<unsigned char> out;
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + dataBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(picture.width), 4);
    PutLe(out, uint32_t(picture.height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4); // BI_RGB
    PutLe(out, dataBytes, 4);
    PutLe(out, 2835, 4); // 72 dots per inch
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = picture.height - 1; y >= 0; --y) {
        const Rgb* row = &picture.pixels[size_t(y) * size_t(picture.width)];
        for (int x = 0; x < picture.width; ++x) {
            out.push_back(ToByte(row[x].b));
            out.push_back(ToByte(row[x].g));
            out.push_back(ToByte(row[x].r));
        }
        out.resize(out.size() + (rowBytes - 3 * uint32_t(picture.width)), 0);
    }
    return WriteFile(path, out);
}

// --- Leaves ----------------------------------------------------------------

// A leaf with `lobes` points around its base. The outline is a polar curve
// about the point where stalk and veins meet; angle 0 points at the tip.
struct Leaf {
    double x, y; // where the stalk joins the blade
    double size; // distance from that point to the tip
    double angle; // direction of the tip: 0 up, growing clockwise
    Rgb color;
    Rgb veinColor;
    double stalk; // stalk length as a fraction of size
    int lobes = 5;
    double spread = 1.25; // above 1: lobes crowd forwards, leaving a base
    double notch = 0.6; // depth of the cuts between lobes, 0 to 1
    double roundness = 3; // higher: broader lobes, narrower cuts
    double points = 0.15; // three points on each lobe
    double lower = 0.62; // length of the hindmost lobes against the tip's
    double teeth = 0.03; // serration along the edge
    double heart = 0; // notch where the stalk joins

    // The direction of lobe k (0 is the tip) in leaf angles.
    double LobeAngle(int k) const { return 2 * Pi * k / lobes / spread; }

    double Radius(double phi) const
    {
        double psi = std::max(-Pi, std::min(Pi, phi * spread));
        double r = 1 - notch * std::pow(std::fabs(std::sin(lobes * psi / 2)), roundness);
        r *= 1 - points * std::pow(std::fabs(std::sin(3 * lobes * psi / 2)), 0.6);
        r *= lower + (1 - lower) * std::cos(phi / 2);
        r *= 1 + teeth * std::fabs(std::sin(phi * 4.5 * lobes));
        double back = (std::fabs(phi) - Pi) / 0.35;
        r *= 1 - heart * std::exp(-back * back);
        return r;
    }

    void ToLocal(double px, double py, double* u, double* v) const
    {
        double dx = px - x;
        double dy = py - y;
        *u = dx * std::sin(angle) - dy * std::cos(angle); // towards the tip
        *v = dx * std::cos(angle) + dy * std::sin(angle);
    }

    bool InBlade(double u, double v) const
    {
        double rho = std::hypot(u, v) / size;
        return rho < 1.2 && rho < Radius(std::atan2(v, u));
    }

    // Coverage of a sample: the blade itself, or the stalk.
    bool Covers(double px, double py) const
    {
        double u, v;
        ToLocal(px, py, &u, &v);
        return InBlade(u, v) || (u < 0 && u > -stalk * size && std::fabs(v) < 0.03 * size + 0.6);
    }

    Rgb Shade(double px, double py, int seed) const
    {
        double u, v;
        ToLocal(px, py, &u, &v);
        double rho = std::hypot(u, v);
        if (!InBlade(u, v)) {
            return veinColor * 0.8; // the stalk
        }
        // Veins run from the base to each lobe's tip.
        double veinDistance = 1e9;
        for (int k = -(lobes / 2); k <= lobes / 2; ++k) {
            double phi = LobeAngle(k);
            double length = Radius(phi) * size * 0.9;
            veinDistance = std::min(veinDistance,
                SegmentDistance(u, v, 0, 0, length * std::cos(phi), length * std::sin(phi)));
        }
        double veinWidth = 0.022 * size * (1 - 0.6 * Clamp01(rho / size)) + 0.3;
        double vein = 1 - Smoothstep(veinWidth * 0.6, veinWidth * 1.4, veinDistance);
        // Light falls from the upper left of the picture; blades darken
        // towards their edges, with a little mottling.
        double edge = Clamp01(rho / (size * Radius(std::atan2(v, u))));
        double light = 1.1 - 0.35 * edge * edge;
        double mottle = 0.85 + 0.3 * Fbm(px / 9, py / 9, seed);
        Rgb blade = color * (light * mottle);
        return Mix(blade, veinColor, vein * 0.75);
    }
};

// Paints leaves back to front, each throwing a soft shadow down and to the
// right on whatever lies below it.
Rgb PaintLeaves(const std::vector<Leaf>& leaves, double x, double y, Rgb ground, int seed)
{
    Rgb color = ground;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const Leaf& leaf = leaves[i];
        double reach = leaf.size * 1.3;
        if (std::fabs(x - leaf.x) > reach + 6 || std::fabs(y - leaf.y) > reach + 6) {
            continue;
        }
        if (leaf.Covers(x - 4, y - 5)) {
            color = color * 0.55;
        }
        if (leaf.Covers(x, y)) {
            color = leaf.Shade(x, y, seed + int(i));
        }
    }
    return color;
}

Picture RedLeaves()
{
    const int w = 400;
    const int h = 300;
    const Rgb reds[] = {{0.78, 0.09, 0.05}, {0.88, 0.20, 0.05}, {0.60, 0.04, 0.07},
        {0.92, 0.36, 0.07}, {0.70, 0.12, 0.09}, {0.83, 0.06, 0.10}};
    Random random {20241031u};
    std::vector<Leaf> leaves;
    for (int i = 0; i < 56; ++i) {
        Leaf leaf {};
        leaf.x = random.Range(-20, w + 20);
        leaf.y = random.Range(-20, h + 20);
        leaf.size = random.Range(24, 50);
        leaf.angle = random.Range(-2.4, 1.6);
        leaf.color = reds[int(random.Next() * 5.999)];
        leaf.veinColor = Mix(leaf.color, {1.0, 0.8, 0.35}, 0.45);
        leaf.stalk = 0.55;
        if (random.Next() < 0.25) { // a plain oval leaf among the maples
            leaf.size *= 0.8;
            leaf.lobes = 1;
            leaf.spread = 1;
            leaf.notch = 0.85;
            leaf.roundness = 0.5;
            leaf.points = 0;
            leaf.teeth = 0.015;
        }
        leaves.push_back(leaf);
    }
    // One large maple leaf in the upper left, tip up and stalk down: the
    // clearest sign of which way up the picture is.
    leaves.push_back({75, 95, 78, 0.35, {0.86, 0.12, 0.05}, {1.0, 0.70, 0.3}, 0.6});

    return Render(w, h, [&](double x, double y) {
        // Dark forest floor, lit from the upper left.
        double soil = Fbm(x / 22, y / 22, 7);
        Rgb ground = Mix(Rgb {0.10, 0.06, 0.03}, Rgb {0.30, 0.20, 0.10}, soil);
        ground = ground * (1.25 - 0.9 * Clamp01(0.35 * x / w + 0.65 * y / h));
        return PaintLeaves(leaves, x, y, ground, 100);
    });
}

Picture Ivy()
{
    const int w = 322;
    const int h = 360;

    // The vine climbs from the lower left to the upper right.
    auto vineAt = [&](double t, double* x, double* y) {
        double s = 1 - t;
        double p0x = 0.08 * w, p0y = 1.05 * h;
        double p1x = 0.55 * w, p1y = 0.85 * h;
        double p2x = 0.20 * w, p2y = 0.30 * h;
        double p3x = 0.92 * w, p3y = -0.05 * h;
        *x = s * s * s * p0x + 3 * s * s * t * p1x + 3 * s * t * t * p2x + t * t * t * p3x;
        *y = s * s * s * p0y + 3 * s * s * t * p1y + 3 * s * t * t * p2y + t * t * t * p3y;
    };
    std::vector<double> vine;
    for (int i = 0; i <= 80; ++i) {
        double x, y;
        vineAt(i / 80.0, &x, &y);
        vine.push_back(x);
        vine.push_back(y);
    }

    Random random {777u};
    std::vector<Leaf> leaves;
    std::vector<double> stalks; // x0 y0 x1 y1 per stalk
    for (int i = 0; i < 20; ++i) {
        double t = 0.03 + i * 0.048;
        double x, y, nx, ny;
        vineAt(t, &x, &y);
        vineAt(t + 0.01, &nx, &ny);
        double along = std::atan2(nx - x, -(ny - y)); // direction of growth
        double side = (i % 2 == 0) ? 1 : -1;
        double out = along + side * random.Range(0.9, 1.5);
        double size = 50 - 24 * t + random.Range(-4, 4); // young leaves near the top
        double stalk = size * 0.7;
        Leaf leaf {};
        leaf.x = x + stalk * std::sin(out);
        leaf.y = y - stalk * std::cos(out);
        leaf.size = size;
        leaf.angle = out * 0.6 + along * 0.4 + random.Range(-0.3, 0.3);
        leaf.spread = 1.3; // ivy: broad, shallow lobes with a heart-shaped base
        leaf.notch = 0.32;
        leaf.roundness = 1.5;
        leaf.points = 0;
        leaf.lower = 0.5;
        leaf.teeth = 0;
        leaf.heart = 0.3;
        double shade = random.Next();
        leaf.color = Mix(Rgb {0.06, 0.26, 0.08}, Rgb {0.22, 0.50, 0.14}, shade * 0.7 + 0.3 * t);
        leaf.veinColor = {0.62, 0.78, 0.48};
        leaf.stalk = 0.0;
        leaves.push_back(leaf);
        stalks.insert(stalks.end(), {x, y, leaf.x, leaf.y});
    }

    return Render(w, h, [&](double x, double y) {
        // A wall of grey stone blocks, offset every other course.
        const double course = 30;
        int row = int(std::floor(y / course));
        double shift = (row % 2) ? 26 : 0;
        double bx = x + shift;
        int col = int(std::floor(bx / 52));
        double fx = bx - col * 52;
        double fy = y - row * course;
        double mortar = std::min(std::min(fx, 52 - fx), std::min(fy, course - fy));
        double tint = Hash(col, row, 3);
        Rgb stone = Mix(Rgb {0.42, 0.40, 0.36}, Rgb {0.62, 0.58, 0.50}, tint);
        stone = stone * (0.8 + 0.35 * Fbm(x / 7, y / 7, 11));
        Rgb wall = Mix(Rgb {0.16, 0.15, 0.13}, stone, Smoothstep(1.0, 3.0, mortar));
        wall = wall * (1.15 - 0.55 * Clamp01(0.5 * x / w + 0.5 * y / h));

        double vineDistance = 1e9;
        for (size_t i = 0; i + 3 < vine.size(); i += 2) {
            vineDistance = std::min(vineDistance,
                SegmentDistance(x, y, vine[i], vine[i + 1], vine[i + 2], vine[i + 3]));
        }
        for (size_t i = 0; i + 3 < stalks.size(); i += 4) {
            vineDistance = std::min(vineDistance,
                SegmentDistance(x, y, stalks[i], stalks[i + 1], stalks[i + 2], stalks[i + 3])
                    + 1.2);
        }
        double vineWidth = 3.2 - 1.6 * Clamp01(1 - y / h);
        if (vineDistance < vineWidth + 2.5) {
            wall = wall * 0.6; // the vine's shadow
        }
        if (vineDistance < vineWidth) {
            wall = Mix(Rgb {0.30, 0.22, 0.12}, Rgb {0.45, 0.35, 0.20}, Fbm(x / 3, y / 3, 5));
        }
        return PaintLeaves(leaves, x, y, wall, 300);
    });
}

// --- Lightning -------------------------------------------------------------

// Splits the segment again and again, pushing each midpoint sideways.
void Jag(std::vector<double>& path, double ax, double ay, double bx, double by, double spread,
    int depth, Random& random)
{
    if (depth == 0) {
        path.insert(path.end(), {ax, ay, bx, by});
        return;
    }
    double length = std::hypot(bx - ax, by - ay);
    double offset = random.Range(-spread, spread) * length;
    double mx = (ax + bx) / 2 + offset * (ay - by) / length;
    double my = (ay + by) / 2 + offset * (bx - ax) / length;
    Jag(path, ax, ay, mx, my, spread, depth - 1, random);
    Jag(path, mx, my, bx, by, spread, depth - 1, random);
}

Picture Lightning()
{
    const int w = 250;
    const int h = 190;
    auto groundAt = [&](double x) {
        // Hills rising to the left.
        return h * (0.80 + 0.05 * std::sin(x / w * 5 + 1) + 0.09 * (x / w))
            - 10 * Fbm(x / 25, 0.5, 21, 3);
    };

    Random random {4242u};
    const double startX = 0.30 * w, startY = 0.10 * h;
    const double endX = 0.68 * w, endY = groundAt(0.68 * w) + 1;
    std::vector<double> bolt;
    Jag(bolt, startX, startY, endX, endY, 0.28, 6, random);
    std::vector<double> branches;
    for (int i : {10, 22, 35}) {
        double ax = bolt[size_t(i) * 4 + 2];
        double ay = bolt[size_t(i) * 4 + 3];
        double dir = (i == 22) ? -1 : 1;
        double bx = ax + dir * random.Range(25, 45);
        double by = ay + random.Range(25, 45);
        Jag(branches, ax, ay, bx, by, 0.3, 4, random);
    }

    return Render(w, h, [&](double x, double y) {
        double ground = groundAt(x);
        Rgb sky = Mix(Rgb {0.02, 0.02, 0.07}, Rgb {0.17, 0.10, 0.27}, Smoothstep(0, ground, y));
        // Heavy clouds in the upper part, lit from within near the bolt.
        double cloud = Smoothstep(0.42, 0.75, Fbm(x / 45, y / 22, 31))
            * (1 - Smoothstep(0.2 * h, 0.55 * h, y));
        double nearStart = std::exp(-std::hypot(x - startX, y - startY) / 45);
        Rgb cloudColor = Mix(Rgb {0.10, 0.10, 0.16}, Rgb {0.55, 0.55, 0.80}, nearStart);
        sky = Mix(sky, cloudColor, cloud);

        double d = 1e9;
        for (size_t i = 0; i + 3 < bolt.size(); i += 4) {
            d = std::min(d, SegmentDistance(x, y, bolt[i], bolt[i + 1], bolt[i + 2], bolt[i + 3]));
        }
        double branch = 1e9;
        for (size_t i = 0; i + 3 < branches.size(); i += 4) {
            branch = std::min(branch,
                SegmentDistance(
                    x, y, branches[i], branches[i + 1], branches[i + 2], branches[i + 3]));
        }
        double core = 1 - Smoothstep(0.6, 1.6, d) + (1 - Smoothstep(0.2, 0.9, branch)) * 0.8;
        double glow
            = 0.55 * std::exp(-d / 6) + 0.30 * std::exp(-d / 30) + 0.25 * std::exp(-branch / 5);
        Rgb color = sky + Rgb {0.45, 0.50, 1.0} * glow + Rgb {1, 1, 1} * Clamp01(core);

        if (y > ground) {
            // Black hills, their rim caught by the flash where it strikes.
            double rim = std::exp(-(y - ground) / 2.5) * std::exp(-std::fabs(x - endX) / 40);
            return Rgb {0.02, 0.02, 0.03} + Rgb {0.5, 0.5, 0.9} * rim;
        }
        return color;
    });
}

// --- Wood grain ------------------------------------------------------------

Picture WoodGrain()
{
    // Not a power of two, like the other three: Mesa's software renderer
    // compiles its texture code once more for power-of-two textures, and a
    // single such picture made the start-up a third slower.
    const int w = 240;
    const int h = 240;
    // End grain of a log sawn across: growth rings around a pith that lies
    // left of and below the centre, and one drying crack running from the
    // pith to the upper right.
    const double pithX = 0.36 * w, pithY = 0.66 * h;
    const double crackAngle = -0.75; // radians from the +x axis, y down

    return Render(w, h, [&](double x, double y) {
        double dx = x - pithX;
        double dy = y - pithY;
        double radius = std::hypot(dx, dy);
        double theta = std::atan2(dy, dx);
        // Rings wobble with the angle and grow narrower outwards.
        double wobble = 8 * Fbm(std::cos(theta) * 1.5 + 5, std::sin(theta) * 1.5 + 5, 41, 3)
            + 4 * Fbm(x / 50, y / 50, 43, 3);
        double r = radius + wobble * Clamp01(radius / 40);
        double ring = r / 9 * (1 + r / 300) + 0.3 * std::sin(r / 13);
        double f = ring - std::floor(ring);
        double late = Smoothstep(0.62, 0.82, f) * (1 - Smoothstep(0.90, 1.0, f));

        Rgb early {0.84, 0.64, 0.40};
        Rgb latewood {0.52, 0.31, 0.15};
        Rgb color = Mix(early, latewood, late);
        color = color * (0.9 + 0.18 * Fbm(x / 3, y / 3, 51, 3));
        // Faint rays from the pith across the rings.
        double ray = ValueNoise(theta * 40, radius / 60, 61);
        color = color * (1 - 0.08 * Smoothstep(0.75, 0.95, ray));
        // The pith, darker heartwood around it, and the crack.
        color = Mix(color, color * 0.78, 1 - Smoothstep(10, 60, radius));
        color = Mix(Rgb {0.30, 0.16, 0.07}, color, Smoothstep(2.5, 4.5, radius));
        const double crackLength = 0.5 * w;
        double off = std::fabs(
            std::remainder(theta - crackAngle, 2 * Pi) * radius + 1.5 * std::sin(radius / 6));
        double crackWidth = 3.5 * std::sin(Pi * Clamp01(radius / crackLength));
        double crack = radius > 6 && radius < crackLength
            ? 1 - Smoothstep(crackWidth * 0.5, crackWidth * 0.5 + 0.8, off)
            : 0;
        color = Mix(color, Rgb {0.16, 0.08, 0.03}, crack);
        return color * (1.08 - 0.2 * (x / w)); // lit from the left
    });
}

// --- The icon ---------------------------------------------------------------

// Four flat squares on black where the scene draws its pictures, each in
// its picture's chief colour: wood grain upper left, ivy upper right, red
// leaves lower left, lightning lower right. In sixteenths of the side: a
// margin of 1, squares of 6, a gap of 2. No rounding anywhere, so the bytes
// are the same on every platform.
struct Bgra {
    unsigned char b, g, r, a;
};

std::vector<Bgra> IconPixels(int size) // top row first
{
    const Bgra black {0, 0, 0, 255};
    const Bgra colours[2][2] = {{{40, 95, 160, 255}, {45, 140, 40, 255}}, // wood, ivy
        {{30, 40, 200, 255}, {255, 190, 150, 255}}}; // red leaves, lightning
    std::vector<Bgra> pixels(size_t(size) * size_t(size), black);
    const int unit = size / 16;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int u = x / unit;
            const int v = y / unit;
            const bool inColumn = (u >= 1 && u < 7) || (u >= 9 && u < 15);
            const bool inRow = (v >= 1 && v < 7) || (v >= 9 && v < 15);
            if (inColumn && inRow) {
                pixels[size_t(y) * size_t(size) + size_t(x)] = colours[v >= 8][u >= 8];
            }
        }
    }
    return pixels;
}

// An .ico file with one 32-bit image per size, each a BMP without its file
// header: height doubled for the 1-bit mask that follows the colours, rows
// bottom-up. The alpha channel makes the mask moot; it is left all 0.
bool WriteIcon(const std::string& path)
{
    const int sizes[] = {16, 32, 48, 256};
    const int count = int(sizeof sizes / sizeof sizes[0]);
    std::vector<unsigned char> out;
    PutLe(out, 0, 2);
    PutLe(out, 1, 2); // an icon, not a cursor
    PutLe(out, uint32_t(count), 2);
    uint32_t offset = 6 + 16 * uint32_t(count);
    std::vector<unsigned char> images;
    for (int size : sizes) {
        const uint32_t maskRowBytes = ((uint32_t(size) + 31) / 32) * 4;
        const uint32_t bytes = 40 + 4 * uint32_t(size * size) + maskRowBytes * uint32_t(size);
        out.push_back(static_cast<unsigned char>(size == 256 ? 0 : size)); // 0 means 256
        out.push_back(static_cast<unsigned char>(size == 256 ? 0 : size));
        out.push_back(0); // no palette
        out.push_back(0);
        PutLe(out, 1, 2); // planes
        PutLe(out, 32, 2); // bits per pixel
        PutLe(out, bytes, 4);
        PutLe(out, offset, 4);
        offset += bytes;

        PutLe(images, 40, 4);
        PutLe(images, uint32_t(size), 4);
        PutLe(images, 2 * uint32_t(size), 4);
        PutLe(images, 1, 2);
        PutLe(images, 32, 2);
        PutLe(images, 0, 4); // BI_RGB
        PutLe(images, bytes - 40, 4);
        PutLe(images, 0, 4);
        PutLe(images, 0, 4);
        PutLe(images, 0, 4);
        PutLe(images, 0, 4);
        const std::vector<Bgra> pixels = IconPixels(size);
        for (int y = size - 1; y >= 0; --y) {
            for (int x = 0; x < size; ++x) {
                const Bgra& p = pixels[size_t(y) * size_t(size) + size_t(x)];
                images.insert(images.end(), {p.b, p.g, p.r, p.a});
            }
        }
        images.resize(images.size() + size_t(maskRowBytes) * size_t(size), 0);
    }
    out.insert(out.end(), images.begin(), images.end());
    return WriteFile(path, out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--icon") {
        if (!WriteIcon(argv[2])) {
            return 1;
        }
        std::printf("%s: 16, 32, 48 and 256 pixels\n", argv[2]);
        return 0;
    }
    const std::string folder = argc > 1 ? argv[1] : ".";
    struct Output {
        const char* name;
        Picture (*draw)();
    };
    const Output outputs[] = {{"RedLeavesTexture.bmp", RedLeaves},
        {"LightningTexture.bmp", Lightning}, {"WoodGrain.bmp", WoodGrain}, {"IvyTexture.bmp", Ivy}};
    bool ok = true;
    for (const Output& output : outputs) {
        Picture picture = output.draw();
        std::string path = folder + "/" + output.name;
        if (WriteBmp(path, picture)) {
            std::printf("%s: %d x %d\n", path.c_str(), picture.width, picture.height);
        } else {
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
