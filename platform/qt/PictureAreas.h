// The areas of a picture that drawings touched, kept apart: a few small drawings far from each
// other (a needle, its peak marks, an indicator) cover much less than the box around them all.
#pragma once

#include <QRect>
#include <vector>

namespace platform::qt {

class PictureAreas {
  public:
    // Past this many areas they are taken as the box around them all.
    static constexpr size_t kMost = 8;

    void add(const QRect& r) {
        if (r.isEmpty()) return;
        for (QRect& a : areas_) {
            if (a.contains(r)) return;
            if (r.contains(a)) {
                a = r;
                return;
            }
        }
        areas_.push_back(r);
        if (areas_.size() > kMost) {
            QRect all;
            for (const QRect& a : areas_) all |= a;
            areas_.assign(1, all);
        }
    }
    void setWhole(const QRect& r) { areas_.assign(1, r); }
    void clear() { areas_.clear(); }
    bool isEmpty() const { return areas_.empty(); }
    // Each area once; they may overlap.
    const std::vector<QRect>& areas() const { return areas_; }

  private:
    std::vector<QRect> areas_;
};

}  // namespace platform::qt
