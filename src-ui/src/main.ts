import { createApp } from 'vue';
import { createPinia } from 'pinia';
import App from './App.vue';
import { isQuickAddPage } from './page';
import { markCompositing } from './shell/compositing';
import { applyTheme, rememberedThemeId } from './theme/themes';
import { ignoreModifiedSpace } from './ui/modifiedSpace';
import './styles/index.css';

if (isQuickAddPage()) document.documentElement.classList.add('quick-add-window');
markCompositing();
ignoreModifiedSpace();
// Styled before any data arrives, in the theme last shown; the snapshot's own follows once it is read.
applyTheme(rememberedThemeId(), false);
createApp(App).use(createPinia()).mount('#app');
