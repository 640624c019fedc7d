/*
 * Passes the two review steps to the installed facility and reports each through a shared
 * Operation that the caller polls. With no facility the operation comes back already finished with
 * an error, so callers need no separate null check. The scripted facility picks its answer when
 * asked but delivers it in poll().
 */
#include "engine/platform/store_review.h"

namespace engine::review {
namespace {

std::unique_ptr<Facility>& current() {
  static std::unique_ptr<Facility> f;
  return f;
}

std::string next_answer(std::deque<std::string>& answers) {
  // The empty text doubles as success, so an exhausted queue means success.
  if (answers.empty()) return {};
  std::string a = std::move(answers.front());
  answers.pop_front();
  return a;
}

}  // namespace

void Operation::finish(std::string error, ReviewInfo info) {
  // The first result stands, so what a caller has read after done() cannot change.
  if (done_) return;
  done_ = true;
  error_ = std::move(error);
  info_ = info;
}

void set_facility(std::unique_ptr<Facility> facility) { current() = std::move(facility); }
Facility* facility() { return current().get(); }

void poll() {
  if (current()) current()->poll();
}

std::shared_ptr<Operation> ReviewManager::request_review_flow() {
  auto op = std::make_shared<Operation>();
  if (Facility* f = facility()) {
    f->request_review_flow(op);
  } else {
    op->finish("no store review on this device");
  }
  return op;
}

std::shared_ptr<Operation> ReviewManager::launch_review_flow(const ReviewInfo& info) {
  auto op = std::make_shared<Operation>();
  if (Facility* f = facility()) {
    f->launch_review_flow(info, op);
  } else {
    op->finish("no store review on this device");
  }
  return op;
}

void ScriptedFacility::request_review_flow(std::shared_ptr<Operation> op) {
  ++requests;
  pending_.emplace_back(std::move(op), next_answer(request_answers));
}

void ScriptedFacility::launch_review_flow(const ReviewInfo& /*info*/, std::shared_ptr<Operation> op) {
  ++launches;
  pending_.emplace_back(std::move(op), next_answer(launch_answers));
}

void ScriptedFacility::poll() {
  auto waiting = std::move(pending_);
  pending_.clear();
  // The id is the request count at poll time: if the first two requests wait for the same poll,
  // both get 2.
  for (auto& [op, error] : waiting) op->finish(error, {static_cast<unsigned long>(requests)});
}

}  // namespace engine::review
