import type { StoreCore } from './core';
import type { BoardViews } from './views';

/** What every group of store actions receives: the core state and helpers, and the getters. */
export type StoreContext = StoreCore & BoardViews;
