/*
 * Numbers each notice in turn and keeps only the newest kKept.
 */
#include "shell/screen/NoticeQueue.h"

namespace quillet {

void NoticeQueue::add(std::string notice) {
    notices_.emplace_back(++last_, std::move(notice));
    if (notices_.size() > kKept) notices_.pop_front();
}

} // namespace quillet
