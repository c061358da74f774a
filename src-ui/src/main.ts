import { createApp } from 'vue';
import { createPinia } from 'pinia';
import App from './App.vue';
import { isQuickAddPage } from './page';
import { markCompositing } from './shell/compositing';
import { applyTheme, defaultThemeId } from './theme/themes';
import { ignoreModifiedSpace } from './ui/modifiedSpace';
import './styles/index.css';

if (isQuickAddPage()) document.documentElement.classList.add('quick-add-window');
markCompositing();
ignoreModifiedSpace();
// Styled before any data arrives; the stored theme follows once the snapshot is read.
applyTheme(defaultThemeId, false);
createApp(App).use(createPinia()).mount('#app');
