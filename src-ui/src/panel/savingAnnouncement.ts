// Tells screen readers about a slow save: only a save still running after 1.2 s is announced,
// and then its end too.
import { watch, type Ref } from 'vue';

export const slowSaveMs = 1_200;

/** Writes the announcements into `liveText`; returns the function that stops watching. */
export function watchSavingAnnouncement(liveText: Ref<string>, saving: () => boolean, lastError: () => string): () => void {
  let announced = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const stopWatch = watch(saving, (now) => {
    clearTimeout(timer);
    if (now) {
      liveText.value = '';
      timer = setTimeout(() => {
        if (saving() && !lastError()) {
          announced = true;
          liveText.value = '内容仍在保存，请稍候';
        }
      }, slowSaveMs);
    } else if (announced) {
      announced = false;
      liveText.value = '内容已保存';
    }
  });

  return () => {
    stopWatch();
    clearTimeout(timer);
  };
}
