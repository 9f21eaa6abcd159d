// The channel that carries jobs to the worker: unbounded, first in first
// out, any number of senders, one receiver (core/base/message_channel.h).
#ifndef NUVREL_DESKTOP_WORKER_JOB_CHANNEL_H_
#define NUVREL_DESKTOP_WORKER_JOB_CHANNEL_H_

#include <utility>

#include "core/base/message_channel.h"
#include "desktop/worker/job.h"

namespace nuvrel::desktop {

using nuvrel::ChannelReceiver;
using nuvrel::ChannelSender;
using nuvrel::make_channel;

using JobSender = ChannelSender<Job>;
using JobReceiver = ChannelReceiver<Job>;

inline std::pair<JobSender, JobReceiver> make_job_channel() { return make_channel<Job>(); }

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_JOB_CHANNEL_H_
