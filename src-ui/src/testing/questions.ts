// Answers the panel's confirmation questions in tests, as a user would in its dialog.
import { onTestFinished } from 'vitest';
import { watch } from 'vue';
import { openQuestion } from '@/ui/confirm';

/**
 * Answers each coming question with the next of `answers` (true confirms; the last one repeats),
 * calling `onAsked` first; returns the questions' texts as they come.
 */
export function answerQuestions(answers: readonly boolean[], onAsked: () => void = () => {}): string[] {
  const asked: string[] = [];
  const stop = watch(
    openQuestion,
    (question) => {
      if (!question) return;
      asked.push(question.text);
      onAsked();
      question.answer(answers[Math.min(asked.length, answers.length) - 1] ?? false);
    },
    { flush: 'sync' },
  );
  onTestFinished(stop);
  return asked;
}
