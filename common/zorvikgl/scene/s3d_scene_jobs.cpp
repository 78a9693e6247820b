// The scene's jobs: the spaces of one update or collection run as jobs on
// the calling thread and on up to (logical processors − 1) stock threads,
// each of which shares the scene's mutex while it works. Every job counts
// in the pending group, and in the wait group it was queued for, until it
// has run.
#include <algorithm>

#include "common/system/s_sharable_mutex.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_job.h"

namespace ZorvikGL {

namespace {

// The update contexts a thread is in: the groups its queued jobs count in.
// A thread that runs a job is in that job's groups for the duration, so
// the jobs a job queues count wherever it counts.
struct HeldGroup {
  S3DScene* scene;
  S3DScene::WaitGroup* group;
};
thread_local std::vector<HeldGroup> t_heldGroups;

}  // namespace

void S3DScene::AddToGroup(WaitGroup* group) {
  SSystem::SCriticalSection::Scope lock(group->m_lock);
  if (group->m_nPending++ == 0) {
    group->m_event.ResetSignal();
  }
}

void S3DScene::LeaveGroup(WaitGroup* group) {
  SSystem::SCriticalSection::Scope lock(group->m_lock);
  if (--group->m_nPending == 0) {
    group->m_event.SetSignal();
  }
}

void S3DScene::BeginUpdate() {
  m_swUpdate.Start();
  if (SSystem::SSharableMutex* mutex = GetSharedMutex()) {
    mutex->Wait(SSystem::WAIT_INFINITE);
  }
  m_nParallelUpdate.fetch_add(1);
}

void S3DScene::EndUpdate() {
  RunQueuedJobs();
  m_pending.m_event.Wait(SSystem::WAIT_INFINITE);
  m_evWorkersIdle.Wait(SSystem::WAIT_INFINITE);
  m_csJobs.Lock();
  m_csJobs.Unlock();
  m_nParallelUpdate.fetch_sub(1);
  if (SSystem::SSharableMutex* mutex = GetSharedMutex()) {
    mutex->Release();
  }
  m_dLastUpdateMs = m_swUpdate.GetMilliSecReal();
}

void S3DScene::QueueJob(Space* space, JobProc procedure, int32_t a, int32_t b, int32_t c, WaitGroup* group) {
  m_csJobs.Lock();
  if (m_queue.size() >= m_nWorkerLimit) {
    m_csJobs.Unlock();
    procedure(this, space, a, b, c);
    return;
  }
  Job* job;
  if (!m_freeJobs.empty()) {
    job = m_freeJobs.back();
    m_freeJobs.pop_back();
  } else {
    m_jobStore.push_back(std::make_unique<Job>());
    job = m_jobStore.back().get();
  }
  if (group != nullptr) {
    job->groups.push_back(group);
    AddToGroup(group);
  }
  for (const HeldGroup& held : t_heldGroups) {
    if (held.scene == this && held.group != group) {
      job->groups.push_back(held.group);
      AddToGroup(held.group);
    }
  }
  job->space = space;
  job->procedure = procedure;
  job->arguments[0] = a;
  job->arguments[1] = b;
  job->arguments[2] = c;
  m_queue.push_back(job);
  AddToGroup(&m_pending);
  // After the job is in the queue, so a worker that starts finds it.
  StartWorker();
  m_csJobs.Unlock();
}

void S3DScene::StartWorker() {
  SSystem::SCriticalSection::Scope lock(m_csJobs);
  const unsigned running = static_cast<unsigned>(m_nRunningWorkers);
  if (running >= m_nWorkerLimit || m_queue.size() < running) {
    return;
  }
  ++m_nRunningWorkers;
  m_evWorkersIdle.ResetSignal();
  if (SSystem::SThread::BeginStockThread(&WorkerProc, this) != nullptr) {
    m_nStartedWorkers.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The job stays queued: EndUpdate or a waiting thread runs it.
  if (--m_nRunningWorkers == 0) {
    m_evWorkersIdle.SetSignal();
  }
}

void S3DScene::WorkerProc(void* data) {
  auto* scene = static_cast<S3DScene*>(data);
  SSystem::SSharableMutex* mutex = scene->GetSharedMutex();
  const bool shared = mutex != nullptr && mutex->LockShared() == 0;
  scene->RunQueuedJobs();
  if (shared) {
    mutex->UnlockShared();
  }
  SSystem::SCriticalSection::Scope lock(scene->m_csJobs);
  if (--scene->m_nRunningWorkers == 0) {
    scene->m_evWorkersIdle.SetSignal();
  }
}

bool S3DScene::TakeJob(WaitGroup* preferred, Job*& job) {
  SSystem::SCriticalSection::Scope lock(m_csJobs);
  if (m_queue.empty()) {
    return false;
  }
  auto found = m_queue.end() - 1;
  if (preferred != nullptr) {
    auto member = std::find_if(m_queue.begin(), m_queue.end(), [preferred](const Job* queued) {
      return std::find(queued->groups.begin(), queued->groups.end(), preferred) != queued->groups.end();
    });
    if (member != m_queue.end()) {
      found = member;
    }
  }
  job = *found;
  m_queue.erase(found);
  return true;
}

void S3DScene::RunJob(Job* job) {
  if (job->groups.empty() && t_heldGroups.empty()) {
    job->procedure(this, job->space, job->arguments[0], job->arguments[1], job->arguments[2]);
  } else {
    std::vector<HeldGroup> outer;
    outer.swap(t_heldGroups);
    for (WaitGroup* group : job->groups) {
      t_heldGroups.push_back({this, group});
    }
    job->procedure(this, job->space, job->arguments[0], job->arguments[1], job->arguments[2]);
    t_heldGroups.swap(outer);
  }
  for (WaitGroup* group : job->groups) {
    LeaveGroup(group);
  }
  job->groups.clear();
  {
    SSystem::SCriticalSection::Scope lock(m_csJobs);
    m_freeJobs.push_back(job);
  }
  LeaveGroup(&m_pending);
}

void S3DScene::RunQueuedJobs() {
  Job* job;
  while (TakeJob(nullptr, job)) {
    RunJob(job);
  }
}

S3DScene::WaitGroup* S3DScene::AllocWaitGroup() {
  SSystem::SCriticalSection::Scope lock(m_csJobs);
  if (!m_freeGroups.empty()) {
    WaitGroup* group = m_freeGroups.back();
    m_freeGroups.pop_back();
    return group;
  }
  m_groupStore.push_back(std::make_unique<WaitGroup>());
  return m_groupStore.back().get();
}

void S3DScene::WaitAndFreeGroup(WaitGroup* group) {
  while (!group->m_event.IsSignaled()) {
    Job* job;
    if (TakeJob(group, job)) {
      RunJob(job);
    } else {
      group->m_event.Wait(1);
    }
  }
  SSystem::SCriticalSection::Scope lock(m_csJobs);
  m_freeGroups.push_back(group);
}

S3DScene::WaitGroup* S3DScene::BeginUpdateContext() {
  WaitGroup* group = AllocWaitGroup();
  t_heldGroups.push_back({this, group});
  return group;
}

void S3DScene::EndUpdateContext(WaitGroup* group) {
  for (size_t i = t_heldGroups.size(); i-- > 0;) {
    if (t_heldGroups[i].group == group) {
      t_heldGroups.erase(t_heldGroups.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  WaitAndFreeGroup(group);
}

}  // namespace ZorvikGL
