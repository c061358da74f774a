// Where a feedback entry would be sent. No service exists, so the form only queues locally.
import type { FeedbackEntry } from './entry';

export interface FeedbackChannel {
  readonly configured: boolean;
  submit(entry: FeedbackEntry): Promise<string>;
}

export const feedbackChannel: FeedbackChannel = {
  configured: false,
  submit: () => Promise.reject(new Error('反馈提交通道尚未配置')),
};
