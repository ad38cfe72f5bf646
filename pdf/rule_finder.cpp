/*
 * Collects straight horizontal and vertical rules from path operators. feed applies the current
 * matrix to the points and gathers the path as segments and boxes; a painting operator hands them
 * to paint, which appends those that qualify to found and clears the path. Operations must be fed
 * in content order, since the current point and the path carry over between calls.
 */
#include "pdf/rule_finder.h"

#include <algorithm>
#include <cmath>

namespace qor::pdf {

namespace {

constexpr double kStraight = 0.5;  // greatest drift across a straight rule
constexpr double kMinLength = 5;   // shortest rule
constexpr double kThinFill = 2;    // a filled rectangle thinner than this is a rule

// Puts the smaller coordinates first, whichever way the line was drawn.
Rule ordered(double x0, double y0, double x1, double y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

void RuleFinder::addSegment(double x0, double y0, double x1, double y1) {
    if (finite(x0, y0) && finite(x1, y1)) lines_.push_back({x0, y0, x1, y1});
}

void RuleFinder::feed(const Operation& operation, const Matrix& ctm, std::vector<Rule>& found) {
    std::string_view op = operation.op;
    const std::vector<Object>& args = operation.args;
    auto point = [&](std::size_t i, double& x, double& y) {
        // A missing operand reads as 0, so a short operation never indexes past args.
        ctm.apply(i < args.size() ? numberOf(args[i]) : 0, i + 1 < args.size() ? numberOf(args[i + 1]) : 0, x, y);
    };
    double x, y;
    if (op == "m") {
        point(0, x, y);
        x_ = startX_ = x;
        y_ = startY_ = y;
        hasPoint_ = true;
    } else if (op == "l") {
        point(0, x, y);
        if (hasPoint_) addSegment(x_, y_, x, y);
        x_ = x;
        y_ = y;
        hasPoint_ = true;
    } else if (op == "c" || op == "v" || op == "y") {
        // The end is the last pair of operands: index 4 of six for c, index 2 of four for v and y.
        point(op == "c" ? 4 : 2, x_, y_);  // a curve is never a rule; only its end matters
        hasPoint_ = true;
    } else if (op == "h") {
        // No segment is added when the path is already back at its start.
        if (hasPoint_ && (x_ != startX_ || y_ != startY_)) addSegment(x_, y_, startX_, startY_);
        x_ = startX_;
        y_ = startY_;
    } else if (op == "re") {
        double rx = args.size() > 0 ? numberOf(args[0]) : 0, ry = args.size() > 1 ? numberOf(args[1]) : 0;
        double w = args.size() > 2 ? numberOf(args[2]) : 0, h = args.size() > 3 ? numberOf(args[3]) : 0;
        double xs[4], ys[4];
        ctm.apply(rx, ry, xs[0], ys[0]);
        ctm.apply(rx + w, ry, xs[1], ys[1]);
        ctm.apply(rx + w, ry + h, xs[2], ys[2]);
        ctm.apply(rx, ry + h, xs[3], ys[3]);
        // The sides are kept for stroking and the bounding box for filling, as the painting
        // operator is not known yet. All four corners are transformed because the matrix may
        // rotate.
        for (int i = 0; i < 4; ++i) addSegment(xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4]);
        Rule box{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                 *std::max_element(ys, ys + 4)};
        if (finite(box.x0, box.y0) && finite(box.x1, box.y1)) boxes_.push_back(box);
        x_ = startX_ = xs[0];
        y_ = startY_ = ys[0];
        hasPoint_ = true;
    } else if (op == "S" || op == "s") {
        paint(true, false, found);
    } else if (op == "f" || op == "F" || op == "f*") {
        paint(false, true, found);
    } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
        paint(true, true, found);
    } else if (op == "n") {
        // Paints nothing, but the path must still be cleared, or the next painting operator would
        // draw it.
        paint(false, false, found);
    }
}

void RuleFinder::paint(bool strokes, bool fills, std::vector<Rule>& found) {
    if (strokes) {
        for (const Segment& s : lines_) {
            double dx = std::abs(s.x1 - s.x0), dy = std::abs(s.y1 - s.y0);
            // A line from (10, 50) to (130, 50.3) drifts 0.3 over 120 and counts; its slight slant
            // is kept.
            if ((dy <= kStraight && dx > kMinLength) || (dx <= kStraight && dy > kMinLength)) {
                found.push_back(ordered(s.x0, s.y0, s.x1, s.y1));
            }
        }
    }
    if (fills) {
        for (const Rule& box : boxes_) {
            double width = box.x1 - box.x0, height = box.y1 - box.y0;
            // A fill 100 wide from y 700 to 701 becomes one rule at 700.5. If it is stroked as
            // well, its long sides are added too.
            if (height < kThinFill && width > kMinLength) {
                double middle = (box.y0 + box.y1) / 2;
                found.push_back({box.x0, middle, box.x1, middle});
            } else if (width < kThinFill && height > kMinLength) {
                double middle = (box.x0 + box.x1) / 2;
                found.push_back({middle, box.y0, middle, box.y1});
            }
        }
    }
    lines_.clear();
    boxes_.clear();
    hasPoint_ = false;
}

}  // namespace qor::pdf
