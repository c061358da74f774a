import { createApp } from 'vue';
import { createPinia } from 'pinia';
import App from './App.vue';
import { isQuickAddPage } from './page';
import { applyTheme, defaultThemeId } from './theme/themes';

if (isQuickAddPage()) document.documentElement.classList.add('quick-add-window');
// Styled before any data arrives; the stored theme follows once the snapshot is read.
applyTheme(defaultThemeId, false);
createApp(App).use(createPinia()).mount('#app');
