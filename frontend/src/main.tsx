import './styles/index.css';
import { render } from 'preact';
import { StudioApp } from './StudioApp';

const root = document.getElementById('root');
if (root) render(<StudioApp />, root);
