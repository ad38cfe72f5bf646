// Finds the straight rules a page draws: horizontal and vertical stroked
// segments, and filled rectangles thin enough to read as lines.
#pragma once

#include <vector>

#include "pdf/content_matrix.h"
#include "pdf/content_stream.h"
#include "pdf/page_items.h"

namespace qor::pdf {

class RuleFinder {
public:
    // Takes one operation with the CTM in force; a painting operator appends
    // the rules of the path it ends to `found`.
    void feed(const Operation& operation, const Matrix& ctm, std::vector<Rule>& found);

private:
    struct Segment {
        double x0, y0, x1, y1;
    };

    void addSegment(double x0, double y0, double x1, double y1);
    void paint(bool strokes, bool fills, std::vector<Rule>& found);

    std::vector<Segment> lines_;  // straight segments of the current path, in page space
    std::vector<Rule> boxes_;     // bounding boxes of its rectangles
    bool hasPoint_ = false;
    double x_ = 0, y_ = 0, startX_ = 0, startY_ = 0;
};

}  // namespace qor::pdf
