/*
 * pw_channel_rooms.h - the tables a channel changes for every event, kept in room that
 * outlives the event: the messages waiting for next(), the open conversations, and a
 * pipelined connection's conversations in their order.
 *
 * Two programs that answer each other's events open and end two conversations and
 * queue and hand out three messages per round trip.  In a node-based container each of
 * those is an allocation and a free; here the rows go into room the table keeps, so a
 * conversation that repeats allocates nothing once the tables are as long as they get.
 * Both behave as the containers they stand for: the queue hands messages out in the
 * order they came, and the table finds a conversation's link by its id.
 */
#ifndef PW_CHANNEL_ROOMS_H
#define PW_CHANNEL_ROOMS_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pw {
namespace chan {

/* Items oldest first, in a ring of slots the queue keeps. */
template <typename T>
class RingQueue {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    T &front() {
        assert(count_ > 0);
        return slots_[head_];
    }
    T &back() { return (*this)[count_ - 1]; }
    /* The i-th from the oldest. */
    T &operator[](size_t i) {
        assert(i < count_);
        return slots_[(head_ + i) % slots_.size()];
    }
    const T &operator[](size_t i) const {
        assert(i < count_);
        return slots_[(head_ + i) % slots_.size()];
    }
    /* Throws (nothing changed) only when the ring must grow and memory fails. */
    void push_back(T &&item) {
        if (count_ == slots_.size()) grow();
        slots_[(head_ + count_) % slots_.size()] = std::move(item);
        ++count_;
    }
    /* Drops the oldest; what it held (unless moved out) is let go at once. */
    void pop_front() {
        assert(count_ > 0);
        slots_[head_] = T();
        head_ = (head_ + 1) % slots_.size();
        --count_;
    }
    /* Drops the newest. */
    void pop_back() {
        assert(count_ > 0);
        back() = T();
        --count_;
    }
    void clear() {
        slots_.clear();
        head_ = count_ = 0;
    }
    void swap(RingQueue &other) noexcept {
        slots_.swap(other.slots_);
        std::swap(head_, other.head_);
        std::swap(count_, other.count_);
    }

private:
    void grow() {
        std::vector<T> bigger(std::max<size_t>(8, 2 * slots_.size()));
        for (size_t i = 0; i < count_; ++i) bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_.swap(bigger);
        head_ = 0;
    }
    std::vector<T> slots_;  // its size is the ring's room
    size_t head_ = 0, count_ = 0;
};

/* Conversation id -> link id, sorted by id.  Ids are handed out rising, so a new row goes
 * at the end; the few open conversations are found by a binary search. */
class ConvTable {
public:
    /* Adds or replaces the row of conv; throws (nothing changed) when memory fails. */
    void put(uint64_t conv, uint64_t link) {
        if (rows_.empty() || rows_.back().first < conv) {
            rows_.emplace_back(conv, link);
            return;
        }
        auto at = lower(rows_, conv);
        if (at != rows_.end() && at->first == conv)
            at->second = link;
        else
            rows_.insert(at, std::make_pair(conv, link));
    }
    /* The link of conv, or null. */
    const uint64_t *find(uint64_t conv) const {
        auto at = lower(rows_, conv);
        return at != rows_.end() && at->first == conv ? &at->second : nullptr;
    }
    void erase(uint64_t conv) {
        auto at = lower(rows_, conv);
        if (at != rows_.end() && at->first == conv) rows_.erase(at);
    }

private:
    template <typename Rows>
    static auto lower(Rows &rows, uint64_t conv) -> decltype(rows.begin()) {
        return std::lower_bound(rows.begin(), rows.end(), conv,
                                [](const std::pair<uint64_t, uint64_t> &row, uint64_t key) { return row.first < key; });
    }
    std::vector<std::pair<uint64_t, uint64_t>> rows_;
};

}  // namespace chan
}  // namespace pw

#endif
